#pragma once

#include "ChangeTracker.hpp"
#include "ConstraintKind.hpp"
#include "Result.hpp"

#include "algorithms/public/SpectrogramShape.hpp"
#include "data/ZorvicIndex.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>

namespace zorvic {
namespace client {

// Window, hop and FFT size of a short-time Fourier analysis, kept as set: a hop
// below 1 means half the window, a negative FFT size the smallest power of two
// that holds the window. The effective sizes are worked out on demand.
class FFTParams
{
public:
  // Largest window and FFT size the settings accept; larger requests are
  // clipped before any rounding, so every later step works on small numbers.
  static constexpr index kMaxSize = 65536;

  template <std::ptrdiff_t MaxFFTParameter>
  struct FFTSettingsConstraint;

  constexpr FFTParams(index windowSize, index hopSize, index fftSize)
      : mWindowSize(windowSize), mHopSize(hopSize), mFFTSize(fftSize), mWindowTracker(windowSize),
        mHopTracker(hopSize), mFFTTracker(fftSize)
  {}

  constexpr FFTParams(const FFTParams&) = default;
  constexpr FFTParams(FFTParams&&) = default;

  // A stored value keeps its own trackers when it is given new numbers, so
  // they remember what the last constraint run produced.
  constexpr FFTParams& operator=(const FFTParams& other)
  {
    mWindowSize = other.mWindowSize;
    mHopSize = other.mHopSize;
    mFFTSize = other.mFFTSize;
    return *this;
  }

  constexpr FFTParams& operator=(FFTParams&& other) { return *this = other; }

  constexpr index winSize() const { return mWindowSize; }
  constexpr index hopRaw() const { return mHopSize; }
  constexpr index fftRaw() const { return mFFTSize; }

  constexpr index hopSize() const { return mHopSize > 0 ? mHopSize : mWindowSize >> 1; }
  constexpr index fftSize() const { return mFFTSize >= 0 ? mFFTSize : nextPow2(mWindowSize, true); }
  // The number of spectral bins.
  constexpr index frameSize() const { return algorithm::spectrumBins(fftSize()); }

  constexpr void setWin(index windowSize) { mWindowSize = windowSize; }
  constexpr void setHop(index hopSize) { mHopSize = hopSize; }
  constexpr void setFFT(index fftSize) { mFFTSize = fftSize; }

  constexpr const ChangeTracker<index>& windowTracker() const { return mWindowTracker; }
  constexpr const ChangeTracker<index>& hopTracker() const { return mHopTracker; }
  constexpr const ChangeTracker<index>& fftTracker() const { return mFFTTracker; }

  // Up: the smallest power of two not below x. Down: the largest power of two
  // strictly below x (half of x when x is one). 0 for x below 1. Rounding up
  // saturates at the largest power of two an index holds instead of wrapping.
  static constexpr index nextPow2(index x, bool up)
  {
    constexpr index largest = index(1) << 62;
    if (x <= 0) return 0;
    if (x > largest) return largest;
    std::uint64_t y = static_cast<std::uint64_t>(x) - 1;
    for (int shift = 1; shift < 64; shift <<= 1) y |= y >> shift;
    return static_cast<index>(up ? y + 1 : y - (y >> 1));
  }

  friend constexpr bool operator==(const FFTParams& a, const FFTParams& b)
  {
    return a.mWindowSize == b.mWindowSize && a.mHopSize == b.mHopSize && a.mFFTSize == b.mFFTSize;
  }
  friend constexpr bool operator!=(const FFTParams& a, const FFTParams& b) { return !(a == b); }

private:
  index                mWindowSize;
  index                mHopSize;
  index                mFFTSize;
  ChangeTracker<index> mWindowTracker;
  ChangeTracker<index> mHopTracker;
  ChangeTracker<index> mFFTTracker;
};

// Keeps FFT settings usable: floors of 4, a window that gives way to an
// unchanged explicit FFT size, an explicit FFT size rounded to a power of two
// in the direction the user moved it and large enough for the window, the
// automatic marks normalised to -1, and the size ceiling. The trackers it
// consults are those of the value stored in the set, which persist across
// assignments. MaxFFTParameter would name a parameter holding a maximum FFT
// size; only -1, no such parameter, is supported.
template <std::ptrdiff_t MaxFFTParameter>
struct FFTParams::FFTSettingsConstraint
{
  static_assert(MaxFFTParameter == -1, "A maximum FFT size parameter is not supported");

  static constexpr ConstraintKind kind = kIndependent;

  template <std::size_t Self, typename Values, typename Descriptors>
  void clamp(FFTParams& v, Values& values, const Descriptors&, Result* reportage) const
  {
    FFTParams&      stored = std::get<Self>(values);
    const FFTParams input = v;

    const bool windowChanged = stored.mWindowTracker.changed(v.winSize());
    const bool fftChanged = stored.mFFTTracker.changed(v.fftRaw());
    const bool hopChanged = stored.mHopTracker.changed(v.hopRaw());

    index clippedTo = 0;
    if (v.winSize() > kMaxSize)
    {
      v.setWin(kMaxSize);
      clippedTo = kMaxSize;
    }
    if (v.fftRaw() > kMaxSize)
    {
      v.setFFT(kMaxSize);
      clippedTo = kMaxSize;
    }

    if (windowChanged) v.setWin(std::max<index>(v.winSize(), 4));
    if (fftChanged && v.fftRaw() >= 0) v.setFFT(std::max<index>(v.fftRaw(), 4));
    if (windowChanged && !fftChanged && v.fftRaw() >= 0)
      v.setWin(std::min(v.winSize(), v.fftRaw()));

    if (fftChanged)
    {
      if (v.fftRaw() < 0)
        v.setFFT(-1);
      else
      {
        const bool up = stored.mFFTTracker.direction() > 0;
        index      f = v.fftRaw();
        if (f & (f - 1)) f = nextPow2(f, up);
        v.setFFT(std::max(f, nextPow2(v.winSize(), true)));
      }
    }

    if (hopChanged && v.hopRaw() <= 0) v.setHop(-1);

    // Without a maximum parameter the maximum is the effective size itself,
    // so this only lifts an effective FFT size below the floor.
    const index clippedFFT = std::max<index>(v.fftSize(), 4);
    if (clippedFFT != v.fftSize())
    {
      v.setWin(std::min(v.winSize(), clippedFFT));
      if (v.fftRaw() >= 0) v.setFFT(clippedFFT);
      clippedTo = clippedFFT;
    }

    stored.mWindowTracker.changed(v.winSize());
    stored.mFFTTracker.changed(v.fftRaw());
    stored.mHopTracker.changed(v.hopRaw());

    if (reportage == nullptr || v == input) return;
    reportage->set(Result::kWarning);
    if (v.winSize() != input.winSize())
      reportage->addMessage("Window size constrained to ", v.winSize());
    if (v.fftRaw() != input.fftRaw()) reportage->addMessage("FFT size adjusted to ", v.fftRaw());
    if (clippedTo != 0)
      reportage->addMessage("FFT and / or window clipped to maximum (", clippedTo, ")");
  }
};

} // namespace client
} // namespace zorvic
