#pragma once
// A list of small pictures of one size (16 x 16 by default), each with its mask.
#include <vector>

#include "forms/Bitmap.h"
#include "forms/Component.h"

class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* Owner);
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetSize(int Width, int Height);
  int Count() const { return static_cast<int>(images_.size()); }
  // Mask: a pixel that is white (or clNone) in Mask is transparent; without a mask only
  // clNone pixels are. Returns the new image's index.
  int Add(const TBitmap& Image, const TBitmap* Mask = nullptr);
  // Pixels of MaskColor are transparent.
  int AddMasked(const TBitmap& Image, TColor MaskColor);
  // The image with its transparent pixels as clNone; an empty bitmap for a bad index.
  TBitmap GetBitmap(int Index) const;
  void Clear() { images_.clear(); }

 private:
  int width_ = 16;
  int height_ = 16;
  std::vector<TBitmap> images_;
};
