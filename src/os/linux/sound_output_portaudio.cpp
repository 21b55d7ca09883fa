// Sound output through PortAudio (ALSA, PulseAudio through its ALSA plug-in,
// JACK), the library set up afresh for every sound so that the device list
// is the one of the moment.
#include <portaudio.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "os/sound_output.hpp"

namespace zarnu::os {

namespace {

// PortAudio's set-up and tear-down calls (initialise, terminate, open, close)
// may not run on two threads at once; overlapping sounds take turns for them.
// Writing to and draining a stream that one thread owns needs no lock.
std::mutex& library_lock() {
  static std::mutex lock;
  return lock;
}

// Seconds of silence behind a sound on top of twice the output's latency.
constexpr double kMinimumPadding = 0.02;

std::string failure(const char* what, PaError error) { return std::string(what) + ": " + Pa_GetErrorText(error); }

// One use of the library; initialisations are counted by PortAudio itself.
class Library {
 public:
  Library() {
    std::lock_guard lock(library_lock());
    error_ = Pa_Initialize();
  }
  ~Library() {
    if (error_ != paNoError) return;
    std::lock_guard lock(library_lock());
    Pa_Terminate();
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  PaError error() const { return error_; }

 private:
  PaError error_ = paNoError;
};

struct StreamClose {
  void operator()(PaStream* stream) const {
    std::lock_guard lock(library_lock());
    Pa_CloseStream(stream);
  }
};
using StreamPtr = std::unique_ptr<PaStream, StreamClose>;

// An open output with the format it was opened in.
struct Output {
  StreamPtr stream;
  std::uint32_t rate = 0;
  int channels = 1;
};

std::optional<Output> open_with(PaDeviceIndex device, std::uint32_t rate, int channels) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  if (!info || info->maxOutputChannels < channels) return std::nullopt;
  PaStreamParameters parameters{};
  parameters.device = device;
  parameters.channelCount = channels;
  parameters.sampleFormat = paFloat32;
  // The roomier buffer: a busy machine must not break a short sound up.
  parameters.suggestedLatency = info->defaultHighOutputLatency;
  PaStream* stream = nullptr;
  std::lock_guard lock(library_lock());
  if (Pa_OpenStream(&stream, nullptr, &parameters, rate, paFramesPerBufferUnspecified, paClipOff, nullptr,
                    nullptr) != paNoError)
    return std::nullopt;
  return Output{StreamPtr(stream), rate, channels};
}

// The sound's own format first; else the device's own rate and up to two
// channels, which the sound is converted to.
std::optional<Output> open_output(PaDeviceIndex device, std::uint32_t rate) {
  if (auto output = open_with(device, rate, 1)) return output;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  if (!info || info->maxOutputChannels < 1 || info->defaultSampleRate < 1) return std::nullopt;
  const auto device_rate = static_cast<std::uint32_t>(info->defaultSampleRate);
  const int channels = info->maxOutputChannels >= 2 ? 2 : 1;
  return open_with(device, device_rate, channels);
}

PaError write_frames(Output& output, std::span<const float> interleaved) {
  const auto count = static_cast<unsigned long>(interleaved.size() / static_cast<std::size_t>(output.channels));
  return Pa_WriteStream(output.stream.get(), interleaved.data(), count);
}

}  // namespace

Status play_sound(std::span<const float> samples, std::uint32_t sample_rate) {
  Library library;
  if (library.error() != paNoError) return std::unexpected(failure("no audio", library.error()));

  const PaDeviceIndex preferred = Pa_GetDefaultOutputDevice();
  if (preferred == paNoDevice) return std::unexpected(std::string("no default audio output device"));
  std::optional<Output> output = open_output(preferred, sample_rate);
  for (PaDeviceIndex device = 0; !output && device < Pa_GetDeviceCount(); ++device) {
    if (device == preferred) continue;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (info && info->maxOutputChannels > 0) output = open_output(device, sample_rate);
  }
  if (!output) return std::unexpected(std::string("no audio output device opens"));

  std::vector<float> adapted;
  std::span<const float> frames = samples;
  if (output->rate != sample_rate || output->channels != 1) {
    adapted = adapt_sound(samples, sample_rate, output->rate, output->channels);
    frames = adapted;
  }
  if (PaError started = Pa_StartStream(output->stream.get()); started != paNoError)
    return std::unexpected(failure("the audio output does not start", started));
  // A late buffer (an underflow) still plays what was written; only a broken
  // stream ends the sound early.
  PaError written = write_frames(*output, frames);
  // Stopping drains the stream, but through some plug-ins (PulseAudio's ALSA
  // plug-in among them) up to two buffers' worth at the end goes unplayed; that
  // much silence behind the sound takes the loss.
  if (written == paNoError || written == paOutputUnderflowed) {
    const PaStreamInfo* info = Pa_GetStreamInfo(output->stream.get());
    const double latency = info ? info->outputLatency : 0.0;
    const auto padding = static_cast<std::size_t>((2.0 * latency + kMinimumPadding) * output->rate);
    const std::vector<float> silence(padding * static_cast<std::size_t>(output->channels), 0.0f);
    (void)write_frames(*output, silence);
  }
  // Returns once everything written has been played.
  Pa_StopStream(output->stream.get());
  if (written != paNoError && written != paOutputUnderflowed)
    return std::unexpected(failure("the sound was cut short", written));
  return {};
}

}  // namespace zarnu::os
