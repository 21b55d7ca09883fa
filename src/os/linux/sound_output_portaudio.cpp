// Sound output through PortAudio (ALSA, PulseAudio through its ALSA plug-in,
// JACK).
#include <portaudio.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "os/sound_output.hpp"

namespace zarnu::os {

namespace {

// Seconds of silence behind a sound on top of twice the output's latency.
constexpr double kMinimumPadding = 0.02;

std::string failure(const char* what, PaError error) { return std::string(what) + ": " + Pa_GetErrorText(error); }

// An open output stream with the format it was opened in. Closing goes back
// through the session.
struct Output {
  PaStream* stream = nullptr;
  std::uint32_t rate = 0;
  int channels = 1;
};

// The library, set up on first use and kept for the life of the process:
// setting it up probes every device, which takes up to a second on a busy
// machine, far longer than a sound may wait. A sound that finds no device
// that opens has the next one set the library up afresh, once no stream is
// open, so that a device or sound server that came later is found.
//
// PortAudio's set-up calls (initialise, terminate, open, close) may not run
// on two threads at once; they run under the session's lock. Writing to and
// draining a stream that one thread owns needs no lock.
class Session {
 public:
  Result<Output> open(std::uint32_t rate) {
    std::lock_guard lock(mutex_);
    if (auto ready = initialise(); !ready) return std::unexpected(ready.error());
    const PaDeviceIndex preferred = Pa_GetDefaultOutputDevice();
    std::optional<Output> output;
    if (preferred != paNoDevice) output = open_device(preferred, rate);
    for (PaDeviceIndex device = 0; !output && device < Pa_GetDeviceCount(); ++device) {
      if (device != preferred) output = open_device(device, rate);
    }
    if (!output) {
      stale_ = true;
      return std::unexpected(std::string(preferred == paNoDevice ? "no default audio output device"
                                                                 : "no audio output device opens"));
    }
    ++open_streams_;
    return *output;
  }

  void close(PaStream* stream) {
    std::lock_guard lock(mutex_);
    Pa_CloseStream(stream);
    --open_streams_;
  }

 private:
  Status initialise() {
    if (initialised_ && stale_ && open_streams_ == 0) {
      Pa_Terminate();
      initialised_ = false;
    }
    if (initialised_) return {};
    if (PaError error = Pa_Initialize(); error != paNoError) return std::unexpected(failure("no audio", error));
    initialised_ = true;
    stale_ = false;
    return {};
  }

  // The sound's own format first; else the device's own rate and up to two
  // channels, which the sound is then converted to.
  static std::optional<Output> open_device(PaDeviceIndex device, std::uint32_t rate) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (!info || info->maxOutputChannels < 1) return std::nullopt;
    if (auto output = open_with(device, *info, rate, 1)) return output;
    if (info->defaultSampleRate < 1) return std::nullopt;
    return open_with(device, *info, static_cast<std::uint32_t>(info->defaultSampleRate),
                     info->maxOutputChannels >= 2 ? 2 : 1);
  }

  static std::optional<Output> open_with(PaDeviceIndex device, const PaDeviceInfo& info, std::uint32_t rate,
                                         int channels) {
    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = channels;
    parameters.sampleFormat = paFloat32;
    // The roomier buffer: a busy machine must not break a short sound up.
    parameters.suggestedLatency = info.defaultHighOutputLatency;
    PaStream* stream = nullptr;
    if (Pa_OpenStream(&stream, nullptr, &parameters, rate, paFramesPerBufferUnspecified, paClipOff, nullptr,
                      nullptr) != paNoError)
      return std::nullopt;
    return Output{stream, rate, channels};
  }

  std::mutex mutex_;
  bool initialised_ = false;
  bool stale_ = false;
  int open_streams_ = 0;
};

// Never torn down: a chime's thread may still play while the process ends.
Session& session() {
  static Session kept;
  return kept;
}

// Closes the stream when the sound is over.
struct StreamClose {
  void operator()(PaStream* stream) const { session().close(stream); }
};
using StreamPtr = std::unique_ptr<PaStream, StreamClose>;

PaError write_frames(PaStream* stream, int channels, std::span<const float> interleaved) {
  const auto count = static_cast<unsigned long>(interleaved.size() / static_cast<std::size_t>(channels));
  return Pa_WriteStream(stream, interleaved.data(), count);
}

}  // namespace

Status play_sound(std::span<const float> samples, std::uint32_t sample_rate) {
  auto output = session().open(sample_rate);
  if (!output) return std::unexpected(output.error());
  StreamPtr stream(output->stream);

  std::vector<float> adapted;
  std::span<const float> frames = samples;
  if (output->rate != sample_rate || output->channels != 1) {
    adapted = adapt_sound(samples, sample_rate, output->rate, output->channels);
    frames = adapted;
  }
  if (PaError started = Pa_StartStream(stream.get()); started != paNoError)
    return std::unexpected(failure("the audio output does not start", started));
  // A late buffer (an underflow) still plays what was written; only a broken
  // stream ends the sound early.
  PaError written = write_frames(stream.get(), output->channels, frames);
  // Stopping drains the stream, but through some plug-ins (PulseAudio's ALSA
  // plug-in among them) up to two buffers' worth at the end goes unplayed; that
  // much silence behind the sound takes the loss.
  if (written == paNoError || written == paOutputUnderflowed) {
    const PaStreamInfo* info = Pa_GetStreamInfo(stream.get());
    const double latency = info ? info->outputLatency : 0.0;
    const auto padding = static_cast<std::size_t>((2.0 * latency + kMinimumPadding) * output->rate);
    const std::vector<float> silence(padding * static_cast<std::size_t>(output->channels), 0.0f);
    (void)write_frames(stream.get(), output->channels, silence);
  }
  // Returns once everything written has been played.
  Pa_StopStream(stream.get());
  if (written != paNoError && written != paOutputUnderflowed)
    return std::unexpected(failure("the sound was cut short", written));
  return {};
}

}  // namespace zarnu::os
