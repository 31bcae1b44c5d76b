// The multichannel output's device on XAudio2 2.7: one engine and mastering
// voice for the process, a source voice per track. No voice callbacks: the
// output polls each voice's queued buffer count.
#include <algorithm>
#include <cstring>
#include <new>

#include "sound/win32/pcm_format_win32.h"
#include "sound/win32/sound_devices_win32.h"
#include "sound/win32/xaudio2_27_win32.h"

namespace lumo {
namespace {

// The engine writes a little more than the byte-packed records where its own
// build lays them out naturally; the slack keeps that inside our memory.
template <class T>
struct Padded {
  T value;
  BYTE slack[16];
};

class XaudioVoice final : public Voice {
 public:
  XaudioVoice(xa27::SourceVoice* voice, xa27::MasteringVoice* master, uint32_t speakers)
      : voice_(voice), master_(master), speakers_(speakers) {}
  ~XaudioVoice() override { voice_->DestroyVoice(); }

  uint32_t queued() override {
    Padded<xa27::VoiceState> s{};
    voice_->GetState(&s.value);
    return s.value.buffers_queued;
  }
  void submit(const uint8_t* data, uint32_t bytes) override {
    Padded<xa27::Buffer> b{};
    b.value.audio_bytes = bytes;
    b.value.audio_data = data;
    voice_->SubmitSourceBuffer(&b.value, nullptr);
  }
  void start() override { voice_->Start(0, xa27::kCommitNow); }
  void stop() override { voice_->Stop(0, xa27::kCommitNow); }
  void set_channel_volumes(uint32_t count, const float* volumes) override {
    voice_->SetChannelVolumes(count, volumes, xa27::kCommitNow);
  }
  // The track's rows are `speakers` of the device's; the engine wants a row
  // for each of them, so the others get nothing. A mono track takes the first
  // level of each row.
  void set_output_matrix(uint32_t channels, uint32_t speakers, const float* levels) override {
    float matrix[kMaxSpeakers * 2] = {};
    const uint32_t rows = std::min({speakers, speakers_, kMaxSpeakers});
    for (uint32_t k = 0; k < rows; ++k) {
      for (uint32_t c = 0; c < channels; ++c) matrix[k * channels + c] = levels[k * 2 + c];
    }
    voice_->SetOutputMatrix(master_, channels, speakers_, matrix, xa27::kCommitNow);
  }

 private:
  xa27::SourceVoice* voice_;
  xa27::MasteringVoice* master_;
  uint32_t speakers_;
};

class XaudioEngine final : public VoiceEngine {
 public:
  bool open() {
    const HRESULT co = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A thread already in another apartment can still make the engine.
    if (FAILED(co) && co != RPC_E_CHANGED_MODE) return false;
    void* engine = nullptr;
    if (FAILED(CoCreateInstance(xa27::kClassId, nullptr, CLSCTX_INPROC_SERVER, xa27::kInterfaceId,
                                &engine)) ||
        !engine)
      return false;
    engine_ = static_cast<xa27::Engine*>(engine);
    Padded<xa27::DeviceDetails> details{};
    if (FAILED(engine_->Initialize(0, xa27::kAnyProcessor)) ||
        FAILED(engine_->CreateMasteringVoice(&master_, xa27::kDefaultChannels,
                                             xa27::kDefaultSampleRate, 0, 0, nullptr)) ||
        !master_ || FAILED(engine_->GetDeviceDetails(0, &details.value))) {
      if (master_) master_->DestroyVoice();
      master_ = nullptr;
      engine_->Release();
      engine_ = nullptr;
      return false;
    }
    channels_ = details.value.output_format.nChannels;
    return channels_ > 0;
  }

  uint32_t output_channels() override { return channels_; }

  Voice* create_voice(uint32_t rate, uint32_t bits, uint32_t channels) override {
    const xa27::PcmFormat f = pcm_format(rate, bits, channels);
    xa27::SourceVoice* v = nullptr;
    if (FAILED(engine_->CreateSourceVoice(&v, &f, xa27::kVoiceNoPitch, 1.0f, nullptr, nullptr,
                                          nullptr)) ||
        !v)
      return nullptr;
    auto* voice =
        new (std::nothrow) XaudioVoice(v, master_, std::min<uint32_t>(channels_, kMaxSpeakers));
    if (!voice) v->DestroyVoice();
    return voice;
  }

 private:
  xa27::Engine* engine_ = nullptr;
  xa27::MasteringVoice* master_ = nullptr;
  uint32_t channels_ = 0;
};

}  // namespace

VoiceEngine* xaudio2_voice_engine() { return process_voice_engine<XaudioEngine>(); }

}  // namespace lumo
