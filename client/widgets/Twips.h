#pragma once

namespace tavo {

// Sizes of windows are reckoned in twips, as they were designed; 15 twips make a pixel at
// the usual 96 dots per inch.
inline constexpr int kTwipsPerPixel = 15;

}  // namespace tavo
