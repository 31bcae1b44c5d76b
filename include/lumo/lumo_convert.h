/* Lumo decode library: copy flags and destination pixel layouts of the
 * colour conversion. */
#ifndef LUMO_LUMO_CONVERT_H
#define LUMO_LUMO_CONVERT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of a copy. The low four bits hold the SurfaceType. */
typedef uint32_t CopyFlags;

#define COPY_SURFACE_TYPE 0x0000000Fu /* mask of the SurfaceType */
#define COPY_FULL_RANGE 0x00000010u   /* full-range file; only 32-bit types convert */
#define COPY_SHOW_ALPHA 0x00000800u   /* alpha plane shown as luma, luma feeds alpha */
#define COPY_SWAP_CHROMA 0x00010000u  /* the two chroma planes exchange roles */
#define COPY_GRAYSCALE 0x00020000u    /* every chroma sample reads as 128 */
#define COPY_NO_SKIP 0x00080000u      /* never skip the copy when late */
#define COPY_MODE 0x70000000u         /* display mode 0-7 */
#define COPY_ALL 0x80000000u          /* whole picture even when a partial copy would do */

#define COPY_MODE_SHIFT 28
#define COPY_MODE_OF(flags) (((flags) >> COPY_MODE_SHIFT) & 7u)

/* Display modes (value of COPY_MODE); lumo_copy_to_buffer in lumo.h says
 * what buffer each needs. */
#define COPY_MODE_NONE 0u
#define COPY_MODE_HEIGHT_DOUBLED 1u
#define COPY_MODE_HEIGHT_INTERLACED 2u
#define COPY_MODE_WIDTH_DOUBLED 3u
#define COPY_MODE_BOTH_DOUBLED 4u
#define COPY_MODE_BOTH_INTERLACED 5u
#define COPY_MODE_INTERLACED_SAME_SIZE 6u
#define COPY_MODE_FORCE_NONE 7u
/* The modes that write every converted pixel twice side by side (3, 4, 5),
 * and those that place source row k at destination row 2k (1, 2, 4, 5). */
#define LUMO_MODE_DOUBLES_WIDTH(mode) ((mode) == 3u || (mode) == 4u || (mode) == 5u)
#define LUMO_MODE_DOUBLES_HEIGHT(mode) \
  ((mode) == 1u || (mode) == 2u || (mode) == 4u || (mode) == 5u)

/* Destination pixel layouts; bit positions are within the little-endian pixel. */
typedef uint32_t SurfaceType;

#define SURFACE_RGB332 0u   /* 8-bit: red 3 bits at 0, green 3 at 3, blue 2 at 6, dithered */
#define SURFACE_BGR24 1u    /* bytes blue, green, red */
#define SURFACE_RGB24 2u    /* bytes red, green, blue */
#define SURFACE_XRGB32 3u   /* 0x00RRGGBB */
#define SURFACE_XBGR32 4u   /* 0x00BBGGRR */
#define SURFACE_ARGB32 5u   /* 0xAARRGGBB, alpha from the alpha plane (0 without one) */
#define SURFACE_ABGR32 6u   /* 0xAABBGGRR, alpha as SURFACE_ARGB32 */
#define SURFACE_ARGB4444 7u /* alpha at 12, red at 8, green at 4, blue at 0 */
#define SURFACE_ARGB1555 8u /* alpha bit 15, red at 10, green at 5, blue at 0 */
#define SURFACE_XRGB1555 9u /* as SURFACE_ARGB1555 with bit 15 always 0 */
#define SURFACE_RGB565 10u  /* red at 11, green (6 bits) at 5, blue at 0 */
#define SURFACE_RGB655 11u  /* red (6 bits) at 10, green at 5, blue at 0 */
#define SURFACE_RGB664 12u  /* red (6 bits) at 10, green (6 bits) at 4, blue (4 bits) at 0 */
#define SURFACE_YUY2 13u    /* packed: Y0, Cb, Y1, Cr per pixel pair */
#define SURFACE_UYVY 14u    /* packed: Cb, Y0, Cr, Y1 per pixel pair */
#define SURFACE_YV12 15u    /* planar 4:2:0, see below */

/* SURFACE_YV12 layout for a destination pitch P (> 0) and height H: the luma
 * plane (P bytes per row, H rows) at dest, then the red-difference plane
 * ((P + 1) / 2 bytes per row, (H + 1) / 2 rows), then the blue-difference
 * plane of the same size directly behind it: P x H + 2 x ((P + 1) / 2) x
 * ((H + 1) / 2) bytes in all. Rows are cut at the pitch as for every type.
 * Only display modes 0 and 7 are copied to it. */
#define LUMO_YV12_CHROMA_PITCH(pitch) (((pitch) + 1u) / 2u)
#define LUMO_YV12_CHROMA_ROWS(height) (((height) + 1u) / 2u)

#ifdef __cplusplus
}
#endif

#endif
