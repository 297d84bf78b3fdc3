// Feeds arbitrary files to the media-file factory's probes. The first byte
// picks the file name's extension (WAV, MP3, MP2) and where the seeks go;
// the rest is the file. A file that opens is set up for 16-bit PCM (its own
// PCM type for a PCM WAVE file), read, positioned in the middle, at the end
// and by seconds, and read again. The caller must keep its file object
// exactly when no media file comes back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "MemoryFile.h"
#include "media/files/MediaFileFactory.h"
#include "media/files/MediaFile.h"

namespace {

void ReadSome(media::IMediaFile& file, int buffers) {
  for (int i = 0; i < buffers && !file.GetMediaData().IsEmpty(); ++i) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  static const wchar_t* const kNames[] = {L"fuzz.wav", L"fuzz.MP3", L"fuzz.mp2"};
  std::unique_ptr<fs::IFile> fileObject = std::make_unique<fuzz::MemoryFile>(data + 1, size - 1);
  media::MediaFileFactory* factory = media::GetMediaFileFactory();
  if (factory == nullptr) std::abort();
  std::shared_ptr<media::IMediaFile> file = factory->OpenMediaFile(fileObject, kNames[control % 3], 0);
  if ((file == nullptr) != (fileObject != nullptr)) std::abort();
  if (!file) return 0;

  const std::shared_ptr<media::AudioFormat> origin = file->GetAudioStreamFormat(0);
  if (!origin) std::abort();
  auto streaming = std::make_shared<media::AudioFormat>(
      origin->IsPcm() ? origin->GetCodecType() : media::AudioCodecType::PCM16Fixed, origin->GetSampleFreq(),
      origin->GetNumChans());
  if (!file->SetupAudioStream(0, streaming, L"f")) return 0;
  ReadSome(*file, 6);
  const media::SampleCounter length = file->GetAudioStreamLength(0);
  const int64_t targets[] = {length.GetCount() / 2, length.GetCount() / (1 + (control >> 2)), length.GetCount(),
                             length.GetCount() + 5000, 0};
  for (int64_t target : targets) {
    file->SetAudioPosition(media::SampleCounter(target, length.GetRate()));
    ReadSome(*file, 3);
  }
  file->SetTimePosition(double(control) / 7.0);
  ReadSome(*file, 3);
  return 0;
}
