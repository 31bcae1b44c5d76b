/* Lumo decode library: base types, allocator, last-error text, processor features. */
#ifndef LUMO_LUMO_BASE_H
#define LUMO_LUMO_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One decoded plane of a buffer set. */
typedef struct LumoPlane {
  uint32_t allocated; /* non-zero when the plane is wanted and has a buffer */
  uint32_t pitch;     /* bytes from one row to the next */
  uint8_t* buffer;
} LumoPlane;

enum {
  LUMO_PLANE_Y = 0,
  LUMO_PLANE_CR = 1, /* second plane; the second-generation decoder calls it U */
  LUMO_PLANE_CB = 2, /* third plane; the second-generation decoder calls it V */
  LUMO_PLANE_ALPHA = 3
};

/* Description of the decoded planes: one or two buffer sets of four planes. */
typedef struct FrameBuffers {
  uint32_t set_count; /* 2, or 1 for a one-frame file */
  uint32_t y_width;
  uint32_t y_height;
  uint32_t chroma_width;
  uint32_t chroma_height;
  uint32_t current_set; /* set holding the most recently decoded picture */
  LumoPlane planes[2][4];
} FrameBuffers;

/* Allocator: 32-byte aligned blocks; sizes 0 and 0xFFFFFFFF are refused. */
void* lumo_alloc(size_t size, const char* source_file, uint32_t source_line);
void lumo_free(void* p);
#define LUMO_ALLOC(size) lumo_alloc((size), __FILE__, (uint32_t)__LINE__)

/* Last-error text: at most 255 characters, empty when none. */
void lumo_set_error(const char* text);
const char* lumo_last_error(void);

/* Processor feature record (macros: bit 31 does not fit a C enum). */
#define LUMO_CPU_MMX (1u << 0)
#define LUMO_CPU_SSE (1u << 2)
#define LUMO_CPU_SSE2 (1u << 3)
#define LUMO_CPU_SSE3 (1u << 4)
#define LUMO_CPU_SSSE3 (1u << 5)
#define LUMO_CPU_AVX2 (1u << 6) /* chooses the AVX2 kernels */
#define LUMO_CPU_FILLED (1u << 31)
uint32_t lumo_cpu_features(void);

#ifdef __cplusplus
}
#endif

#endif
