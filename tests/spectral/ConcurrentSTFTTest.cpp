// Jobs build and run their STFTs on several threads at once, the first of
// them meeting the window table before anyone has built it.

#include "algorithms/STFT.hpp"
#include "data/ZorvicTensor.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace zorvic {
namespace algorithm {
namespace {

using Spectrogram = ZorvicTensor<double, 2>;

Spectrogram analyse(const ZorvicTensor<double, 1>& audio)
{
  STFT        stft(256, 256, 128);
  Spectrogram spectrogram(stft.numFrames(audio.size()), stft.frameSize());
  stft.process(audio, spectrogram);
  return spectrogram;
}

TEST(ConcurrentSTFT, ThreadsGetTheSameSpectrogramAsOneThread)
{
  ZorvicTensor<double, 1> audio(4000);
  for (index i = 0; i < audio.size(); ++i) audio.data()[i] = std::sin(0.01 * i * i);

  std::vector<Spectrogram> results(8);
  std::vector<std::thread> threads;
  for (Spectrogram& result : results)
    threads.emplace_back([&audio, &result] { result = analyse(audio); });
  for (std::thread& t : threads) t.join();

  const Spectrogram alone = analyse(audio);
  for (const Spectrogram& result : results)
  {
    ASSERT_EQ(result.size(), alone.size());
    EXPECT_EQ(std::memcmp(result.data(), alone.data(), sizeof(double) * asUnsigned(alone.size())),
              0);
  }
  EXPECT_EQ(WindowFuncs::map().size(), 4u);
}

} // namespace
} // namespace algorithm
} // namespace zorvic
