// The XAudio2 interfaces in their version 2.7 form (the engine made through
// COM, not loaded by name), as far as the output uses them. Slots the output
// never calls keep their places with loose parameter types. Every structure
// of these interfaces is byte-packed.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <objbase.h>

#include <cstdint>

namespace lumo::xa27 {

// {5A508685-A254-4FBA-9B82-9A24B00306AF}
inline constexpr GUID kClassId = {
    0x5a508685, 0xa254, 0x4fba, {0x9b, 0x82, 0x9a, 0x24, 0xb0, 0x03, 0x06, 0xaf}};
// {8BCF1F58-9FE7-4583-8AC6-E2ADC465C8BB}
inline constexpr GUID kInterfaceId = {
    0x8bcf1f58, 0x9fe7, 0x4583, {0x8a, 0xc6, 0xe2, 0xad, 0xc4, 0x65, 0xc8, 0xbb}};

// Passed as Initialize's processor argument.
inline constexpr UINT32 kAnyProcessor = 0xFFFFFFFF;
// Zero channels and zero rate let the mastering voice take the device's own; the engine code then
// reads the channel count back through GetDeviceDetails.
inline constexpr UINT32 kDefaultChannels = 0;
inline constexpr UINT32 kDefaultSampleRate = 0;
// Given as CreateSourceVoice's flags, next to a maximum frequency ratio of 1.0.
inline constexpr UINT32 kVoiceNoPitch = 2;
// As operation_set, zero makes each change take effect in the call itself, so no CommitChanges is
// needed.
inline constexpr UINT32 kCommitNow = 0;

#pragma pack(push, 1)
using PcmFormat = WAVEFORMATEX;  // the system's own record, byte-packed
// The system's record is already 18 bytes; the assert stops the build if a header lays it out
// otherwise, since the records below embed it byte for byte.
static_assert(sizeof(PcmFormat) == 18);

// Filled by GetDeviceDetails; the engine code reads only output_format.nChannels. Size: two
// 256-character wide strings (1024 bytes) plus role (4), format (18) and the 22-byte rest make
// 1068.
struct DeviceDetails {
  WCHAR device_id[256];
  WCHAR display_name[256];
  UINT32 role;
  PcmFormat output_format;  // followed by the extensible format's remaining 22 bytes
  BYTE extensible_rest[22];
};
static_assert(sizeof(DeviceDetails) == 1068);

// Handed to SubmitSourceBuffer; the submit code sets only audio_bytes and audio_data and leaves
// the rest zero. Seven UINT32 fields (28 bytes) and two 8-byte pointers make 44, so the assert
// holds only where pointers are 8 bytes.
struct Buffer {
  UINT32 flags;
  UINT32 audio_bytes;
  const BYTE* audio_data;
  UINT32 play_begin, play_length;
  UINT32 loop_begin, loop_length, loop_count;
  void* context;
};
static_assert(sizeof(Buffer) == 44);

// Filled by GetState; buffers_queued is what the output polls. Packed, a pointer, a UINT32 and a
// UINT64 make 8 + 4 + 8 = 20, four bytes short of the naturally aligned 24, which the Padded slack
// in the engine code absorbs.
struct VoiceState {
  void* current_buffer_context;
  UINT32 buffers_queued;
  UINT64 samples_played;
};
static_assert(sizeof(VoiceState) == 20);
#pragma pack(pop)

// Calls go by slot position, so the order of these methods must match the engine's table exactly.
// A voice has no IUnknown slots: its first slot is GetVoiceDetails, and it ends only through
// DestroyVoice.
class Voice {
 public:
  virtual void STDMETHODCALLTYPE GetVoiceDetails(void* details) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOutputVoices(const void* sends) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetEffectChain(const void* chain) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnableEffect(UINT32 index, UINT32 operation_set) = 0;
  virtual HRESULT STDMETHODCALLTYPE DisableEffect(UINT32 index, UINT32 operation_set) = 0;
  virtual void STDMETHODCALLTYPE GetEffectState(UINT32 index, BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetEffectParameters(UINT32 index, const void* parameters,
                                                        UINT32 bytes, UINT32 operation_set) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEffectParameters(UINT32 index, void* parameters,
                                                        UINT32 bytes) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFilterParameters(const void* parameters,
                                                        UINT32 operation_set) = 0;
  virtual void STDMETHODCALLTYPE GetFilterParameters(void* parameters) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOutputFilterParameters(Voice* destination,
                                                              const void* parameters,
                                                              UINT32 operation_set) = 0;
  virtual void STDMETHODCALLTYPE GetOutputFilterParameters(Voice* destination,
                                                           void* parameters) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVolume(float volume, UINT32 operation_set) = 0;
  virtual void STDMETHODCALLTYPE GetVolume(float* volume) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetChannelVolumes(UINT32 channels, const float* volumes,
                                                      UINT32 operation_set) = 0;
  virtual void STDMETHODCALLTYPE GetChannelVolumes(UINT32 channels, float* volumes) = 0;
  // levels[destination * source_channels + source]
  virtual HRESULT STDMETHODCALLTYPE SetOutputMatrix(Voice* destination, UINT32 source_channels,
                                                    UINT32 destination_channels,
                                                    const float* levels, UINT32 operation_set) = 0;
  virtual void STDMETHODCALLTYPE GetOutputMatrix(Voice* destination, UINT32 source_channels,
                                                 UINT32 destination_channels, float* levels) = 0;
  // The last slot of the base, so SourceVoice's own slots begin right after it.
  virtual void STDMETHODCALLTYPE DestroyVoice() = 0;
};

class SourceVoice : public Voice {
 public:
  virtual HRESULT STDMETHODCALLTYPE Start(UINT32 flags, UINT32 operation_set) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop(UINT32 flags, UINT32 operation_set) = 0;
  virtual HRESULT STDMETHODCALLTYPE SubmitSourceBuffer(const Buffer* buffer,
                                                       const void* wma_buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE FlushSourceBuffers() = 0;
  virtual HRESULT STDMETHODCALLTYPE Discontinuity() = 0;
  virtual HRESULT STDMETHODCALLTYPE ExitLoop(UINT32 operation_set) = 0;
  // Writes a 20-byte VoiceState; the only field the output reads is buffers_queued.
  virtual void STDMETHODCALLTYPE GetState(VoiceState* state) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFrequencyRatio(float ratio, UINT32 operation_set) = 0;
  virtual void STDMETHODCALLTYPE GetFrequencyRatio(float* ratio) = 0;
};

// Adds no slots; it serves only as the destination of SetOutputMatrix and is freed with
// DestroyVoice.
class MasteringVoice : public Voice {};

// Its slots follow IUnknown's three, and Release frees the engine. The engine code calls
// Initialize, then CreateMasteringVoice, then GetDeviceDetails, and releases the engine if any
// step fails.
class Engine : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE GetDeviceCount(UINT32* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceDetails(UINT32 index, DeviceDetails* details) = 0;
  virtual HRESULT STDMETHODCALLTYPE Initialize(UINT32 flags, UINT32 processor) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterForCallbacks(void* callback) = 0;
  virtual void STDMETHODCALLTYPE UnregisterForCallbacks(void* callback) = 0;
  // With null sends the new voice feeds the mastering voice, which SetOutputMatrix then targets.
  virtual HRESULT STDMETHODCALLTYPE CreateSourceVoice(SourceVoice** voice, const PcmFormat* format,
                                                      UINT32 flags, float max_frequency_ratio,
                                                      void* callback, const void* sends,
                                                      const void* effects) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateSubmixVoice(void** voice, UINT32 channels, UINT32 rate,
                                                      UINT32 flags, UINT32 stage, const void* sends,
                                                      const void* effects) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateMasteringVoice(MasteringVoice** voice, UINT32 channels,
                                                         UINT32 rate, UINT32 flags,
                                                         UINT32 device_index,
                                                         const void* effects) = 0;
  virtual HRESULT STDMETHODCALLTYPE StartEngine() = 0;
  virtual void STDMETHODCALLTYPE StopEngine() = 0;
  virtual HRESULT STDMETHODCALLTYPE CommitChanges(UINT32 operation_set) = 0;
  virtual void STDMETHODCALLTYPE GetPerformanceData(void* data) = 0;
  virtual void STDMETHODCALLTYPE SetDebugConfiguration(const void* configuration,
                                                       void* reserved) = 0;
};

}  // namespace lumo::xa27
