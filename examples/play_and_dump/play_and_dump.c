/* A program outside the tree using only the installed library: plays a Lumo
 * file in real time with its sound on SDL's audio (the looping-buffer
 * output) and writes every decoded picture's planes, as the decoder left
 * them, to a file.
 *
 *   cc play_and_dump.c $(pkg-config --cflags --libs lumo-sdl) -o play_and_dump
 *   ./play_and_dump FILE PLANES_OUT */
#include <stdio.h>
#include <time.h>

#include <lumo/lumo.h>
#include <lumo/lumo_inspect.h>
#include <lumo/lumo_sdl_sound.h>

/* The header's video flag of files with an alpha plane. */
#define VIDEO_ALPHA 0x100000u

static void sleep_ms(unsigned ms) {
  struct timespec t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

/* Y, the second and third planes, then alpha when the file has one; rows
 * without their padding. */
static int write_planes(HLUMO h, FILE* out) {
  FrameBuffers fb;
  if (!lumo_inspect_planes(h, &fb)) return 0;
  const int count = (h->type_flags & VIDEO_ALPHA) ? 4 : 3;
  for (int p = 0; p < count; ++p) {
    const int chroma = p == LUMO_PLANE_CR || p == LUMO_PLANE_CB;
    const uint32_t width = chroma ? fb.chroma_width : fb.y_width;
    const uint32_t rows = chroma ? fb.chroma_height : fb.y_height;
    const LumoPlane* plane = &fb.planes[fb.current_set][p];
    /* A plane never allocated reads as zeros, so every picture keeps its size. */
    static const uint8_t zeros[4096];
    if (!plane->buffer && width > sizeof zeros) return 0;
    for (uint32_t y = 0; y < rows; ++y) {
      const uint8_t* row = plane->buffer ? plane->buffer + (size_t)y * plane->pitch : zeros;
      if (fwrite(row, 1, width, out) != width) return 0;
    }
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: play_and_dump FILE PLANES_OUT\n");
    return 2;
  }
  if (lumo_version() >> 16 != LUMO_VERSION_MAJOR) {
    fprintf(stderr, "play_and_dump: built for liblumo %s, running with %s\n", LUMO_VERSION_STRING,
            lumo_version_string());
    return 1;
  }
  if (!lumo_set_sound_system(lumo_sdl_sound_system(0))) {
    fprintf(stderr, "play_and_dump: no sound device\n");
    return 1;
  }
  HLUMO h = lumo_open(argv[1], LUMO_OPEN_ALPHA);
  if (!h) {
    fprintf(stderr, "play_and_dump: %s\n", lumo_last_error());
    return 1;
  }
  FILE* out = fopen(argv[2], "wb");
  int ok = out != NULL;
  for (uint32_t i = 0; ok && i < h->frame_count; ++i) {
    lumo_decode_frame(h);
    if (h->read_error) {
      fprintf(stderr, "play_and_dump: %s\n", lumo_last_error());
      ok = 0;
      break;
    }
    ok = write_planes(h, out);
    /* Shown when due; the sound follows the pictures' clock. */
    while (lumo_frame_due(h)) sleep_ms(1);
    lumo_advance_frame(h);
  }
  /* The picture has ended: let the sound play out before closing. */
  for (uint32_t waited = 0, left; ok && (left = lumo_drain_sound(h)) > 0 && waited < 5000;
       waited += 10) {
    sleep_ms(left < 10 ? left : 10);
  }
  lumo_close(h);
  if (out && fclose(out) != 0) ok = 0;
  if (!ok) fprintf(stderr, "play_and_dump: cannot write %s\n", argv[2]);
  printf("liblumo %s: %s played\n", lumo_version_string(), argv[1]);
  return ok ? 0 : 1;
}
