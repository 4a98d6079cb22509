#include "host/encoders/video_writer.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}
#include <ebur128.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/encoders/png_writer.hpp"
#include "host/player/outputs.hpp"
#include "host/player/scaling.hpp"

namespace host {

namespace {
std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The muxer writes through these into the run's own temporary file, so a failed write is
// known at once and in the system's words.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int writePacket(void* opaque, const uint8_t* data, int size) {
#else
int writePacket(void* opaque, uint8_t* data, int size) {
#endif
  auto* out = static_cast<OutputFile*>(opaque);
  if (!out->write(data, static_cast<size_t>(size)).empty()) return AVERROR(EIO);
  return size;
}

int64_t seekFile(void* opaque, int64_t offset, int whence) {
  auto* out = static_cast<OutputFile*>(opaque);
  std::FILE* f = out->stream();
  if (std::fflush(f) != 0) return AVERROR(errno);
  if (whence & AVSEEK_SIZE) {
    off_t here = ftello(f);
    if (fseeko(f, 0, SEEK_END) != 0) return AVERROR(errno);
    off_t size = ftello(f);
    fseeko(f, here, SEEK_SET);
    return size;
  }
  if (fseeko(f, offset, whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
  return ftello(f);
}

// The muxer opens its own file again to read it back when it moves the index to the front:
// that is the temporary file, flushed first.
int reopenForReading(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                     AVDictionary** options) {
  auto* out = static_cast<OutputFile*>(s->opaque);
  if (!(flags & AVIO_FLAG_WRITE) && out && out->stream()) {
    if (std::fflush(out->stream()) != 0) return AVERROR(errno);
    url = out->temporary().c_str();
  }
  return avio_open2(pb, url, flags, &s->interrupt_callback, options);
}

// Limited-range YCbCr from 8-bit RGB for a matrix with luma weights kr and kb, as
// coefficients in 65536ths: value = offset + (c[0] R + c[1] G + c[2] B) / 65536.
struct Matrix {
  int y[3], cb[3], cr[3];

  Matrix(double kr, double kb) {
    const double kg = 1 - kr - kb, ys = 219.0 / 255, cs = 224.0 / 255;
    const double fy[3] = {kr * ys, kg * ys, kb * ys};
    const double fb[3] = {-kr / (2 * (1 - kb)) * cs, -kg / (2 * (1 - kb)) * cs, 0.5 * cs};
    const double fr[3] = {0.5 * cs, -kg / (2 * (1 - kr)) * cs, -kb / (2 * (1 - kr)) * cs};
    for (int i = 0; i < 3; ++i) {
      y[i] = static_cast<int>(std::lround(fy[i] * 65536));
      cb[i] = static_cast<int>(std::lround(fb[i] * 65536));
      cr[i] = static_cast<int>(std::lround(fr[i] * 65536));
    }
  }
  // Components summed over `count` pixels (1 or 4); rounded to the nearest level.
  static uint8_t level(int64_t weighted, int offset, int count) {
    const int shift = count == 4 ? 18 : 16;
    int64_t v = (weighted + (int64_t{offset} << shift) + (int64_t{1} << (shift - 1))) >> shift;
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
  }
  uint8_t luma(int r, int g, int b, int count = 1) const {
    return level(int64_t{y[0]} * r + int64_t{y[1]} * g + int64_t{y[2]} * b, 16, count);
  }
  uint8_t blue(int r, int g, int b, int count = 1) const {
    return level(int64_t{cb[0]} * r + int64_t{cb[1]} * g + int64_t{cb[2]} * b, 128, count);
  }
  uint8_t red(int r, int g, int b, int count = 1) const {
    return level(int64_t{cr[0]} * r + int64_t{cr[1]} * g + int64_t{cr[2]} * b, 128, count);
  }
};

const Matrix kBt601(0.299, 0.114);
const Matrix kBt709(0.2126, 0.0722);

// The AAC encoder's settings, for an allocated context.
int openSoundEncoder(AVCodecContext* audio) {
  audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
  audio->sample_rate = kVideoAudioRate;
  av_channel_layout_default(&audio->ch_layout, 2);
  audio->bit_rate = 160'000;
  audio->time_base = AVRational{1, kVideoAudioRate};
  audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // MP4 keeps the decoder's setup in its index
  av_opt_set(audio->priv_data, "aac_coder", "fast", 0);
  // Noise substitution and intensity stereo replace parts of the sound with an imitation.
  av_opt_set(audio->priv_data, "aac_pns", "0", 0);
  av_opt_set(audio->priv_data, "aac_is", "0", 0);
  return avcodec_open2(audio, audio->codec, nullptr);
}

// Packets an encoder made, freed with the list.
struct PacketList {
  std::vector<AVPacket*> packets;
  PacketList() = default;
  PacketList(const PacketList&) = delete;
  PacketList& operator=(const PacketList&) = delete;
  ~PacketList() { clear(); }
  void clear() {
    for (AVPacket*& p : packets) av_packet_free(&p);
    packets.clear();
  }
};

// A packet of the spool file: its timing and flags, then its bytes.
struct SpooledPacket {
  int64_t pts, dts, duration;
  int32_t size, flags;
};

}  // namespace

namespace {

// Integrated loudness and true peak of a stereo sound (EBU R 128, BS.1770), fed in pieces.
class Meter {
 public:
  explicit Meter(int rate)
      : st_(ebur128_init(2, static_cast<unsigned long>(rate),
                         EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK)) {}
  ~Meter() {
    if (st_) ebur128_destroy(&st_);
  }
  Meter(const Meter&) = delete;
  Meter& operator=(const Meter&) = delete;

  void add(const int16_t* stereo, size_t frames) {
    ok_ = ok_ && st_ && ebur128_add_frames_short(st_, stereo, frames) == EBUR128_SUCCESS;
  }
  void add(const float* stereo, size_t frames) {
    ok_ = ok_ && st_ && ebur128_add_frames_float(st_, stereo, frames) == EBUR128_SUCCESS;
  }
  // Nothing measured (-inf) when the library failed; silence has no loudness either.
  LoudnessMeasure result() const {
    LoudnessMeasure m;
    double loudness = 0, peak = 0;
    if (!ok_) return m;
    if (ebur128_loudness_global(st_, &loudness) == EBUR128_SUCCESS) m.loudness = loudness;
    for (unsigned ch = 0; ch < 2; ++ch) {
      double p = 0;
      if (ebur128_true_peak(st_, ch, &p) == EBUR128_SUCCESS) peak = std::max(peak, p);
    }
    if (peak > 0) m.truePeak = 20 * std::log10(peak);
    return m;
  }

 private:
  ebur128_state* st_;
  bool ok_ = true;
};

}  // namespace

double loudnessGain(std::span<const int16_t> stereo, int rate, LoudnessMeasure* measured) {
  Meter meter(rate);
  // A second at a time: the library's own buffers stay small.
  const size_t frames = stereo.size() / 2, piece = static_cast<size_t>(rate);
  for (size_t at = 0; at < frames; at += piece)
    meter.add(stereo.data() + 2 * at, std::min(piece, frames - at));
  LoudnessMeasure m = meter.result();
  // Silence (or a sound too quiet to gate) stays as it is.
  m.gain = 0;
  if (std::isfinite(m.loudness) && std::isfinite(m.truePeak))
    m.gain = std::min(kPostedLoudness - m.loudness, kPostedTruePeak - m.truePeak);
  if (measured) *measured = m;
  return std::pow(10.0, m.gain / 20);
}

struct VideoWriter::Impl {
  std::filesystem::path file;
  OutputFile out;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  AVPacket* spooled = nullptr;  // the next video packet read back from the spool
  int64_t frameCount = 0;       // frames encoded
  int64_t nativeCount = 0;      // the display's frames given
  int64_t sampleCount = 0;
  std::vector<float> left, right;  // sound waiting for a whole encoder frame
  VideoSize size;
  VideoFormat form;
  // A levelled video keeps its sound until the end, when its loudness is known: the pictures'
  // packets wait in the spool file meanwhile, then go into the file between the sound's.
  std::vector<int16_t> kept;
  OutputFile spool;
  std::FILE* spoolIn = nullptr;
  SoundLevels levels;
  const Matrix* matrix = &kBt601;
  std::vector<uint8_t> plane;  // one channel of the screen, for sharp scaling
  bool headerWritten = false;

  ~Impl() {
    if (spoolIn) std::fclose(spoolIn);
    av_packet_free(&spooled);
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      format->pb = nullptr;
      avformat_free_context(format);
    }
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  // The error of a failed write: the file's own in the system's words when it has one.
  std::string writeFailed(int rc) {
    std::string e = out.write(nullptr, 0);
    return e.empty() ? "cannot write " + file.string() + ": " + avError(rc) : e;
  }

  std::string drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      int rc = avcodec_receive_packet(codec, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
      if (rc < 0) return "encoding failed: " + avError(rc);
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (auto e = deliver(packet); !e.empty()) return e;
    }
  }

  std::string write(AVPacket* p) {
    int rc = av_interleaved_write_frame(format, p);
    return rc < 0 ? writeFailed(rc) : std::string{};
  }

  // A packet from an encoder: into the file, or for a levelled video into the spool.
  std::string deliver(AVPacket* p) {
    if (!form.levelled) return write(p);
    SpooledPacket head{p->pts, p->dts, p->duration, p->size, p->flags};
    if (auto e = spool.write(&head, sizeof head); !e.empty()) return e;
    return spool.write(p->data, static_cast<size_t>(p->size));
  }

  // The next spooled packet into `spooled` unless it holds one (no data: the spool is done).
  std::string readSpooled() {
    if (spooled->data || !spoolIn) return {};
    SpooledPacket head;
    if (std::fread(&head, sizeof head, 1, spoolIn) != 1) {
      if (std::ferror(spoolIn)) return "cannot read back " + spool.temporary().string();
      std::fclose(spoolIn);
      spoolIn = nullptr;
      return {};
    }
    if (head.size <= 0)
      return "cannot read back " + spool.temporary().string() + ": it was changed while plim ran";
    if (av_new_packet(spooled, head.size) < 0) return "out of memory";
    if (std::fread(spooled->data, 1, static_cast<size_t>(head.size), spoolIn) !=
        static_cast<size_t>(head.size))
      return "cannot read back " + spool.temporary().string();
    spooled->pts = head.pts;
    spooled->dts = head.dts;
    spooled->duration = head.duration;
    spooled->flags = head.flags;
    spooled->stream_index = videoStream->index;
    return {};
  }

  // The kept sound at `gain` (a factor) through a new AAC encoder of the same settings.
  std::string encodeKept(double gain, PacketList& into) {
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> aac(
        avcodec_alloc_context3(audio->codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> f(av_frame_alloc(),
                                                   [](AVFrame* x) { av_frame_free(&x); });
    if (!aac || !f) return "out of memory";
    int rc = openSoundEncoder(aac.get());
    if (rc < 0) return "cannot start the AAC encoder: " + avError(rc);
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = kVideoAudioRate;
    av_channel_layout_copy(&f->ch_layout, &aac->ch_layout);
    f->nb_samples = aac->frame_size;
    if (av_frame_get_buffer(f.get(), 0) < 0) return "out of memory";
    const float scale = static_cast<float>(gain / 32768);
    auto receive = [&]() -> std::string {
      for (;;) {
        AVPacket* p = av_packet_alloc();
        if (!p) return "out of memory";
        into.packets.push_back(p);
        int got = avcodec_receive_packet(aac.get(), p);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
          av_packet_free(&into.packets.back());
          into.packets.pop_back();
          return {};
        }
        if (got < 0) return "sound encoding failed: " + avError(got);
      }
    };
    const size_t frames = kept.size() / 2;
    for (size_t at = 0; at < frames;) {
      const size_t count = std::min(frames - at, static_cast<size_t>(aac->frame_size));
      if (av_frame_make_writable(f.get()) < 0) return "out of memory";
      f->nb_samples = static_cast<int>(count);
      auto* l = reinterpret_cast<float*>(f->data[0]);
      auto* r = reinterpret_cast<float*>(f->data[1]);
      for (size_t i = 0; i < count; ++i) {
        l[i] = kept[2 * (at + i)] * scale;
        r[i] = kept[2 * (at + i) + 1] * scale;
      }
      f->pts = static_cast<int64_t>(at);
      at += count;
      rc = avcodec_send_frame(aac.get(), f.get());
      if (rc < 0) return "sound encoding failed: " + avError(rc);
      if (auto e = receive(); !e.empty()) return e;
    }
    avcodec_send_frame(aac.get(), nullptr);
    return receive();
  }

  // The encoded sound decoded again and measured: what a player plays.
  std::string measureEncoded(const PacketList& in, LoudnessMeasure& result) {
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_AAC);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> dec(
        decoder ? avcodec_alloc_context3(decoder) : nullptr,
        [](AVCodecContext* c) { avcodec_free_context(&c); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> f(av_frame_alloc(),
                                                   [](AVFrame* x) { av_frame_free(&x); });
    if (!decoder) return "this libavcodec has no AAC decoder";
    if (!dec || !f) return "out of memory";
    if (avcodec_parameters_to_context(dec.get(), audioStream->codecpar) < 0 ||
        avcodec_open2(dec.get(), decoder, nullptr) < 0)
      return "cannot start the AAC decoder";
    Meter meter(kVideoAudioRate);
    std::vector<float> interleaved;
    auto receive = [&]() -> std::string {
      for (;;) {
        int rc = avcodec_receive_frame(dec.get(), f.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
        if (rc < 0) return "sound decoding failed: " + avError(rc);
        if (f->format != AV_SAMPLE_FMT_FLTP || f->ch_layout.nb_channels != 2)
          return "the AAC decoder gave an unexpected sample format";
        const size_t n = static_cast<size_t>(f->nb_samples);
        interleaved.resize(2 * n);
        for (size_t i = 0; i < n; ++i) {
          interleaved[2 * i] = reinterpret_cast<const float*>(f->data[0])[i];
          interleaved[2 * i + 1] = reinterpret_cast<const float*>(f->data[1])[i];
        }
        meter.add(interleaved.data(), n);
      }
    };
    for (AVPacket* p : in.packets) {
      int rc = avcodec_send_packet(dec.get(), p);
      if (rc < 0) return "sound decoding failed: " + avError(rc);
      if (auto e = receive(); !e.empty()) return e;
    }
    avcodec_send_packet(dec.get(), nullptr);
    if (auto e = receive(); !e.empty()) return e;
    result = meter.result();
    return {};
  }

  // The kept sound at the one gain that brings it to the posted loudness, encoded, and the
  // spooled pictures with it. The gain is measured on the card's samples, and the encoded
  // sound measured again as a player decodes it: where the encoder's error lifts the true peak
  // above kPostedTruePeak, the gain comes down by that much and the sound is encoded again.
  std::string finishLevelled() {
    if (auto e = spool.close(); !e.empty()) return e;
    spoolIn = std::fopen(spool.temporary().c_str(), "rb");
    if (!spoolIn)
      return "cannot read back " + spool.temporary().string() + ": " + std::strerror(errno);
    loudnessGain(kept, kVideoAudioRate, &levels.card);
    // The encoder's error lifts the true peak a little, by a different amount at each gain:
    // a try above the limit comes down by what it was over and a twentieth of a decibel.
    PacketList encoded;
    double gain = levels.card.gain;
    for (int attempt = 0;; ++attempt) {
      encoded.clear();
      if (auto e = encodeKept(std::pow(10.0, gain / 20), encoded); !e.empty()) return e;
      if (auto e = measureEncoded(encoded, levels.file); !e.empty()) return e;
      levels.file.gain = gain;
      if (!(levels.file.truePeak > kPostedTruePeak)) break;
      if (attempt == 5) return "the encoded sound's true peak stayed above the limit";
      gain -= levels.file.truePeak - kPostedTruePeak + 0.05;
    }
    std::vector<int16_t>().swap(kept);
    for (AVPacket* p : encoded.packets) {
      av_packet_rescale_ts(p, AVRational{1, kVideoAudioRate}, audioStream->time_base);
      p->stream_index = audioStream->index;
      for (;;) {
        if (auto e = readSpooled(); !e.empty()) return e;
        if (!spooled->data ||
            av_compare_ts(spooled->dts, videoStream->time_base, p->dts, audioStream->time_base) > 0)
          break;
        if (auto e = write(spooled); !e.empty()) return e;
      }
      if (auto e = write(p); !e.empty()) return e;
    }
    for (;;) {
      if (auto e = readSpooled(); !e.empty()) return e;
      if (!spooled->data) break;
      if (auto e = write(spooled); !e.empty()) return e;
    }
    spool.discard();
    return {};
  }

  std::string sendSound(int samples) {
    if (av_frame_make_writable(sound) < 0) return "out of memory";
    sound->nb_samples = samples;
    auto* l = reinterpret_cast<float*>(sound->data[0]);
    auto* r = reinterpret_cast<float*>(sound->data[1]);
    for (int i = 0; i < samples; ++i) {
      l[i] = left[static_cast<size_t>(i)];
      r[i] = right[static_cast<size_t>(i)];
    }
    left.erase(left.begin(), left.begin() + samples);
    right.erase(right.begin(), right.begin() + samples);
    sound->pts = sampleCount;
    sampleCount += samples;
    int rc = avcodec_send_frame(audio, sound);
    if (rc < 0) return "sound encoding failed: " + avError(rc);
    return drain(audio, audioStream);
  }
};

VideoWriter::VideoWriter() : impl_(std::make_unique<Impl>()) {}
VideoWriter::~VideoWriter() = default;
int64_t VideoWriter::frames() const {
  return impl_->nativeCount;
}

const SoundLevels& VideoWriter::levels() const {
  return impl_->levels;
}

std::string VideoWriter::summary() const {
  const SoundLevels& l = impl_->levels;
  if (!impl_->form.levelled || !std::isfinite(l.card.loudness)) return {};
  char text[200];
  std::snprintf(text, sizeof text,
                "the video's sound: %+.1f dB takes the card's %.1f LUFS (true peak %.1f dBTP) "
                "to %.1f LUFS (true peak %.1f dBTP)",
                l.file.gain, l.card.loudness, l.card.truePeak, l.file.loudness, l.file.truePeak);
  return text;
}

std::string VideoWriter::open(const std::filesystem::path& file, const VideoFormat& form,
                              const VideoTags& tags) {
  Impl& m = *impl_;
  const VideoSize size = form.size;
  if (!parseVideoSize(std::to_string(size.width) + "x" + std::to_string(size.height)))
    return "the video cannot be " + std::to_string(size.width) + " x " +
           std::to_string(size.height) + " pixels";
  if (videoRateName(form.rate).empty())
    return "the video cannot be at " + std::to_string(form.rate.num) + " / " +
           std::to_string(form.rate.den) + " frames a second";
  m.size = size;
  m.form = form;
  // 640 x 400: each screen pixel a 2 x 2 block, 5:6 pixels, the matrix of standard definition.
  const bool blocks = size == kExactVideo.size;
  const bool exact = form == kExactVideo;
  m.matrix = blocks ? &kBt601 : &kBt709;
  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are not for the user
  m.file = file;
  int rc = avformat_alloc_output_context2(&m.format, nullptr, "mp4", file.c_str());
  if (rc < 0 || !m.format) return "cannot make an MP4 file: " + avError(rc);

  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  if (!h264) h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
  const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!h264 || !aac) return "this libavcodec has no H.264 or AAC encoder";

  m.videoStream = avformat_new_stream(m.format, nullptr);
  m.audioStream = avformat_new_stream(m.format, nullptr);
  m.video = avcodec_alloc_context3(h264);
  m.audio = avcodec_alloc_context3(aac);
  if (!m.videoStream || !m.audioStream || !m.video || !m.audio) return "out of memory";

  m.video->width = size.width;
  m.video->height = size.height;
  m.video->pix_fmt = AV_PIX_FMT_YUV420P;
  m.video->time_base = AVRational{form.rate.den, form.rate.num};
  m.video->framerate = AVRational{form.rate.num, form.rate.den};
  m.video->sample_aspect_ratio = blocks ? AVRational{5, 6} : AVRational{1, 1};
  // A key frame every two seconds (at the display's rate 140 frames, as always).
  m.video->gop_size = form.rate == kNativeVideoRate ? 140 : 2 * form.rate.num / form.rate.den;
  m.video->thread_count = 0;  // as many encoder threads as the host has cores
  m.video->color_range = AVCOL_RANGE_MPEG;
  m.video->colorspace = blocks ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
  m.video->color_primaries = AVCOL_PRI_BT709;  // the primaries of sRGB and of BT.709
  // The archival form keeps the sRGB transfer it always had; a video to post says BT.709,
  // as sites and players expect of H.264 (the same curve that players assume for none).
  m.video->color_trc = exact ? AVCOL_TRC_IEC61966_2_1 : AVCOL_TRC_BT709;
  m.video->chroma_sample_location = AVCHROMA_LOC_CENTER;  // each chroma sample is a 2 x 2 mean
  if (m.format->oformat->flags & AVFMT_GLOBALHEADER) m.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (blocks) {
    // The fastest preset at a constant quantiser: rate control by complexity lets the noisy
    // scenes' quality fall; a fixed quantiser holds every frame near the same error. Measured
    // over the whole show: median PSNR 44 dB against the frames shown, more than ten times
    // real time on one core (see the README).
    av_opt_set(m.video->priv_data, "preset", "ultrafast", 0);
    av_opt_set(m.video->priv_data, "qp", "22", 0);
  } else {
    // Square pixels for posting: the fastest preset with arithmetic coding and the 8 x 8
    // transform (High profile) at a constant rate factor. Measured over the whole show at
    // 1440 x 1080 and 60 frames a second (see the README): median PSNR 41.7 dB (43.4 lossless),
    // 232 MB, twice real time on one core; the slower presets' motion search costs more than it
    // saves here, and the deblocking filter and B-frames lower the PSNR of these sharp-edged
    // pictures.
    av_opt_set(m.video->priv_data, "preset", "ultrafast", 0);
    av_opt_set(m.video->priv_data, "x264-params", "cabac=1:8x8dct=1:partitions=i8x8,i4x4", 0);
    av_opt_set(m.video->priv_data, "crf", "21", 0);
  }
  rc = avcodec_open2(m.video, h264, nullptr);
  if (rc < 0) return "cannot start the H.264 encoder: " + avError(rc);
  avcodec_parameters_from_context(m.videoStream->codecpar, m.video);
  m.videoStream->time_base = m.video->time_base;
  m.videoStream->avg_frame_rate = m.video->framerate;
  m.videoStream->sample_aspect_ratio = m.video->sample_aspect_ratio;

  rc = openSoundEncoder(m.audio);
  if (rc < 0) return "cannot start the AAC encoder: " + avError(rc);
  avcodec_parameters_from_context(m.audioStream->codecpar, m.audio);
  m.audioStream->time_base = m.audio->time_base;

  m.picture = av_frame_alloc();
  m.sound = av_frame_alloc();
  m.packet = av_packet_alloc();
  m.spooled = av_packet_alloc();
  if (!m.picture || !m.sound || !m.packet || !m.spooled) return "out of memory";
  m.picture->format = AV_PIX_FMT_YUV420P;
  m.picture->width = size.width;
  m.picture->height = size.height;
  if (av_frame_get_buffer(m.picture, 0) < 0) return "out of memory";
  m.sound->format = AV_SAMPLE_FMT_FLTP;
  m.sound->sample_rate = kAudioRate;
  av_channel_layout_copy(&m.sound->ch_layout, &m.audio->ch_layout);
  m.sound->nb_samples = m.audio->frame_size;
  if (av_frame_get_buffer(m.sound, 0) < 0) return "out of memory";

  if (auto e = m.out.open(file); !e.empty()) return e;
  if (form.levelled)
    if (auto e = m.spool.open(file); !e.empty()) return e;
  constexpr int kBufferBytes = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer)
    m.io = avio_alloc_context(buffer, kBufferBytes, 1, &m.out, nullptr, writePacket, seekFile);
  if (!m.io) {
    av_free(buffer);
    return "out of memory";
  }
  m.format->pb = m.io;
  m.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  m.format->opaque = &m.out;
  m.format->io_open = reopenForReading;
  for (auto [key, value] :
       {std::pair{"title", &tags.title}, {"artist", &tags.artist}, {"comment", &tags.comment}})
    if (!value->empty()) av_dict_set(&m.format->metadata, key, value->c_str(), 0);
  AVDictionary* muxing = nullptr;
  av_dict_set(&muxing, "movflags", "+faststart", 0);  // the index before the pictures
  rc = avformat_write_header(m.format, &muxing);
  av_dict_free(&muxing);
  if (rc < 0) return m.writeFailed(rc);
  m.headerWritten = true;
  return {};
}

std::string VideoWriter::addFrame(const ScreenImage& image) {
  Impl& m = *impl_;
  // The output frames whose moments fall within this frame's time on the screen.
  const int64_t shown = m.nativeCount++;
  int due = 0;
  while (nativeFrameAt(m.frameCount + due, m.form.rate) == shown) ++due;
  if (due == 0) return {};
  if (av_frame_make_writable(m.picture) < 0) return "out of memory";
  const Matrix& mx = *m.matrix;
  uint8_t rgb[256][3];
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) rgb[i][c] = dacTo8(image.palette[i][c]);
  uint8_t* Y = m.picture->data[0];
  uint8_t* U = m.picture->data[1];
  uint8_t* V = m.picture->data[2];
  const int ys = m.picture->linesize[0], us = m.picture->linesize[1], vs = m.picture->linesize[2];
  const size_t count = size_t(image.width) * size_t(image.height);
  if (image.pixels.size() < count) return "a picture is smaller than its size";
  // Each plane sharp-scaled from the screen's own levels (the filter is linear, so this is the
  // RGB picture scaled and then converted), chroma at half size, sampled at the centre of each
  // 2 x 2 block; black (16, 128, 128) around the picture.
  auto scaled = [&](const PictureFit& fit, int w, int h) {
    const Rect& p = fit.picture;
    uint8_t lut[3][256];
    for (int i = 0; i < 256; ++i) {
      lut[0][i] = mx.luma(rgb[i][0], rgb[i][1], rgb[i][2]);
      lut[1][i] = mx.blue(rgb[i][0], rgb[i][1], rgb[i][2]);
      lut[2][i] = mx.red(rgb[i][0], rgb[i][1], rgb[i][2]);
    }
    m.plane.resize(count);
    for (int k = 0; k < 3; ++k) {
      const int scale = k == 0 ? 1 : 2;
      uint8_t* base = m.picture->data[k];
      const int stride = m.picture->linesize[k];
      for (int y = 0; y < h / scale; ++y)
        std::fill_n(base + y * stride, w / scale, uint8_t(k == 0 ? 16 : 128));
      for (size_t i = 0; i < count; ++i) m.plane[i] = lut[k][image.pixels[i]];
      scalePlane(m.plane.data(), image.width, image.height,
                 fitTaps(fit, image.width, fit.intermediateW, p.w / scale),
                 fitTaps(fit, image.height, fit.intermediateH, p.h / scale),
                 base + (p.y / scale) * stride + p.x / scale, stride);
    }
  };
  if (m.size == kExactVideo.size) {
    // Palette to YCbCr once per frame, then each screen pixel a 2 x 2 block.
    uint8_t ly[256], lu[256], lv[256];
    for (int i = 0; i < 256; ++i) {
      ly[i] = mx.luma(rgb[i][0], rgb[i][1], rgb[i][2]);
      lu[i] = mx.blue(rgb[i][0], rgb[i][1], rgb[i][2]);
      lv[i] = mx.red(rgb[i][0], rgb[i][1], rgb[i][2]);
    }
    if (image.width == 320 && image.height == 200) {
      for (int y = 0; y < 200; ++y) {
        const uint8_t* src = image.pixels.data() + y * 320;
        uint8_t* y0 = Y + 2 * y * ys;
        uint8_t* y1 = y0 + ys;
        for (int x = 0; x < 320; ++x) {
          uint8_t l = ly[src[x]];
          y0[2 * x] = y0[2 * x + 1] = y1[2 * x] = y1[2 * x + 1] = l;
          U[y * us + x] = lu[src[x]];
          V[y * vs + x] = lv[src[x]];
        }
      }
    } else if (image.width == kTextWidth && image.height == kTextHeight) {
      // The text screen's nine-dot cells narrowed to eight: 720 dots filtered to 640 columns,
      // the 400 lines kept, so the 5:6 pixels show it at 4:3 as they show the graphics.
      PictureFit fit;
      fit.picture = Rect{0, 0, 640, 400};
      fit.intermediateW = kTextWidth;
      fit.intermediateH = kTextHeight;
      scaled(fit, 640, 400);
    } else {
      return "a picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
             " does not fit a 640 x 400 video";
    }
  } else {
    scaled(fitPicture(m.size.width, m.size.height, Scaling::Sharp, image.width, image.height),
           m.size.width, m.size.height);
  }
  for (; due > 0; --due) {
    m.picture->pts = m.frameCount++;
    int rc = avcodec_send_frame(m.video, m.picture);
    if (rc < 0) return "picture encoding failed: " + avError(rc);
    if (auto e = m.drain(m.video, m.videoStream); !e.empty()) return e;
  }
  return {};
}

std::string VideoWriter::addAudio(std::span<const int16_t> stereo) {
  Impl& m = *impl_;
  if (m.form.levelled) {
    m.kept.insert(m.kept.end(), stereo.begin(), stereo.begin() + stereo.size() / 2 * 2);
    return {};
  }
  for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
    m.left.push_back(stereo[i] / 32768.0f);
    m.right.push_back(stereo[i + 1] / 32768.0f);
  }
  const int n = m.audio->frame_size;
  while (static_cast<int>(m.left.size()) >= n)
    if (auto e = m.sendSound(n); !e.empty()) return e;
  return {};
}

void VideoWriter::discard() {
  impl_->out.discard();
  impl_->spool.discard();
}

std::string VideoWriter::finish() {
  if (auto e = complete(); !e.empty()) return e;
  return impl_->out.commit();
}

OutputFile& VideoWriter::file() {
  return impl_->out;
}

std::string VideoWriter::complete() {
  Impl& m = *impl_;
  if (!m.headerWritten) {
    m.out.discard();
    return {};
  }
  if (!m.left.empty())
    if (auto e = m.sendSound(static_cast<int>(m.left.size())); !e.empty()) return e;
  avcodec_send_frame(m.video, nullptr);
  if (auto e = m.drain(m.video, m.videoStream); !e.empty()) return e;
  if (m.form.levelled) {
    if (auto e = m.finishLevelled(); !e.empty()) return e;
  } else {
    avcodec_send_frame(m.audio, nullptr);
    if (auto e = m.drain(m.audio, m.audioStream); !e.empty()) return e;
  }
  int rc = av_write_trailer(m.format);
  if (rc >= 0) avio_flush(m.io);
  if (rc >= 0 && m.io->error < 0) rc = m.io->error;
  if (rc < 0) {
    std::string e = m.writeFailed(rc);
    m.out.discard();
    return e;
  }
  if (auto e = m.out.finish(); !e.empty()) {
    m.out.discard();
    return e;
  }
  return {};
}

}  // namespace host
