// Cost per call of the CRC over a request frame and of decoding a reply.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "protocol/crc16.h"
#include "protocol/decode_readings.h"
#include "protocol/frames.h"
#include "protocol/numeric_text.h"

namespace {

constexpr std::array<std::uint8_t, 9> kReply{0x01, 0x03, 0x04, 0x09, 0xE2, 0x11, 0x94, 0x54, 0x66};

void Crc16OverFrame(benchmark::State& state) {
    const qh::Frame frame = qh::MeasurementQueryContent(1, 3, 0, 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame);
        benchmark::DoNotOptimize(qh::Crc16(frame, 5));
    }
}
BENCHMARK(Crc16OverFrame);

void Crc16ValueOverSealedFrame(benchmark::State& state) {
    const qh::Frame frame = qh::Sealed(qh::MeasurementQueryContent(1, 3, 0, 2));
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame);
        benchmark::DoNotOptimize(qh::Crc16Value(frame));
    }
}
BENCHMARK(Crc16ValueOverSealedFrame);

void DecodeReadingsPlain(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qh::DecodeReadings(kReply, 9, "0", "0", "0"));
}
BENCHMARK(DecodeReadingsPlain);

void DecodeReadingsCorrected(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qh::DecodeReadings(kReply, 9, "1", " -0.5 ", "2.125e0"));
}
BENCHMARK(DecodeReadingsCorrected);

void TwoDecimalSumShort(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qh::TwoDecimalSum("-0.5", 2530));
}
BENCHMARK(TwoDecimalSumShort);

}  // namespace
