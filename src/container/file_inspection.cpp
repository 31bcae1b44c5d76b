// The public description of a file for tools: the header, tables and index
// as read_container_file checks them, handed out as plain C records.
#include <new>
#include <string>

#include "container/container_file.h"
#include "lumo/lumo_inspect.h"

// Wraps the parsed file behind an opaque C handle. It is created only with new here, so the table
// views keep pointing into its own tables_block.
struct LumoFileInspection {
  lumo::ContainerFile file;
};

namespace {

// The common bit is tested first, so a format carrying both bits reports the common form.
uint32_t track_form(uint32_t format) {
  if (format & lumo::kTrackCommon) return LUMO_TRACK_FORM_COMMON;
  if (format & lumo::kTrackVariant) return LUMO_TRACK_FORM_VARIANT;
  return LUMO_TRACK_FORM_NONE;
}

}  // namespace

extern "C" LumoFileInspection* lumo_inspect_file_open(const char* path) {
  // A null path gets the same text as a file that cannot be opened.
  if (!path) {
    lumo_set_error("Error opening file.");
    return nullptr;
  }
  // The tables are at most a few megabytes (the header check bounds them),
  // but no allocation failure may leave through a C call.
  try {
    auto* inspection = new LumoFileInspection;
    const std::string err = lumo::read_container_file(path, 0, &inspection->file);
    // On failure the half-filled inspection is freed and the reader's error text is stored for
    // lumo_last_error.
    if (err.empty()) return inspection;
    delete inspection;
    lumo_set_error(err.c_str());
  } catch (const std::bad_alloc&) {
    lumo_set_error("Out of memory.");
  }
  return nullptr;
}

extern "C" void lumo_inspect_file_close(LumoFileInspection* file) { delete file; }

extern "C" int lumo_inspect_file_describe(const LumoFileInspection* file,
                                          LumoFileDescription* out) {
  // Returns 0 and leaves out untouched for null arguments.
  if (!file || !out) return 0;
  const lumo::Header& h = file->file.header;
  *out = LumoFileDescription{};
  // The magic is written as its four bytes in file order. The clear just above leaves every field
  // not set below at zero.
  lumo::store_le32(reinterpret_cast<uint8_t*>(out->magic), h.magic);
  // Any generation other than the first reports 2; open has already refused magics of neither
  // generation.
  out->generation = lumo::magic_generation(h.magic) == lumo::Generation::kFirst ? 1 : 2;
  out->version = static_cast<uint8_t>(lumo::magic_version(h.magic));
  out->size = h.size;
  out->width = h.width;
  out->height = h.height;
  out->frame_count = h.frame_count;
  out->index_count = h.index_count;
  out->largest_frame_size = h.largest_frame_size;
  out->frame_rate = h.frame_rate;
  out->frame_rate_div = h.frame_rate_div;
  out->video_flags = h.video_flags;
  out->slice_code = h.video_flags & lumo::kVideoSliceCodeMask;
  out->full_range = (h.video_flags & lumo::kVideoFullRange) ? 1 : 0;
  out->grey_scale = (h.video_flags & lumo::kVideoGreyScale) ? 1 : 0;
  out->alpha = (h.video_flags & lumo::kVideoAlpha) ? 1 : 0;
  out->scaling_mode = (h.video_flags & lumo::kVideoScalingMask) >> lumo::kVideoScalingShift;
  out->extension_size = lumo::extension_block_size(h);
  out->audio_track_count = h.audio_track_count;
  // The scan's 0-based frame is given out 1-based, like the frame numbers lumo_inspect_file_frame
  // takes.
  out->peak_frame = file->file.scan.peak_frame + 1;
  out->peak_rate = file->file.scan.peak_rate;
  return 1;
}

extern "C" int lumo_inspect_file_track(const LumoFileInspection* file, uint32_t track,
                                       LumoTrackDescription* out) {
  // An out-of-range track returns 0 without touching out.
  if (!file || !out || track >= file->file.header.audio_track_count) return 0;
  const lumo::Tables& t = file->file.tables;
  const uint32_t format = t.track_format(track);
  out->id = t.track_id(track);
  out->format = format;
  out->max_decoded = t.track_max_decoded(track);
  out->rate = format & lumo::kTrackRateMask;
  out->channels = lumo::track_channels(format);
  out->bits = lumo::track_bits(format);
  out->form = track_form(format);
  // Uses the same rule an open uses to decide whether the track gets a sound ring.
  out->playable = lumo::track_may_play(format, out->max_decoded) ? 1 : 0;
  return 1;
}

extern "C" int lumo_inspect_file_frame(const LumoFileInspection* file, uint32_t frame,
                                       LumoIndexEntry* out) {
  // Frames are numbered from 1, so frame 0 and any frame past frame_count return 0.
  if (!file || !out || frame == 0 || frame > file->file.header.frame_count) return 0;
  const lumo::Tables& t = file->file.tables;
  out->offset = t.frame_offset(frame - 1);
  // The size comes from the next index entry, which exists because validation keeps frame_count <=
  // index_count.
  out->size = t.frame_size(frame - 1);
  out->key_frame = t.is_key_frame(frame - 1) ? 1 : 0;
  return 1;
}
