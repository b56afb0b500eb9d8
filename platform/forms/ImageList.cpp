/*
 * Stores copies of added pictures at the list's own size, with transparent pixels set to clNone.
 * Both Add and AddMasked read only the width_ x height_ pixels at the top left of the source,
 * whatever the source's own size.
 */
#include "forms/ImageList.h"

TImageList::TImageList(TComponent* Owner) : TComponent(Owner) {}

void TImageList::SetSize(int Width, int Height) {
  width_ = Width;
  height_ = Height;
  // Stored images were made at the old size, so a size change drops every one of them.
  images_.clear();
}

int TImageList::Add(const TBitmap& Image, const TBitmap* Mask) {
  TBitmap image(width_, height_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const bool masked =
          Mask != nullptr && (Mask->Pixel(x, y) == clWhite || Mask->Pixel(x, y) == clNone);
      image.SetPixel(x, y, masked ? clNone : Image.Pixel(x, y));
    }
  }
  images_.push_back(image);
  // The new image is last, so its index is Count minus 1; the first Add returns 0.
  return Count() - 1;
}

int TImageList::AddMasked(const TBitmap& Image, TColor MaskColor) {
  TBitmap image(width_, height_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const TColor c = Image.Pixel(x, y);
      image.SetPixel(x, y, c == MaskColor ? clNone : c);
    }
  }
  images_.push_back(image);
  return Count() - 1;
}

TBitmap TImageList::GetBitmap(int Index) const {
  // An index below 0 or at or beyond Count gives an empty bitmap rather than an error.
  if (Index < 0 || Index >= Count()) return TBitmap();
  return images_[static_cast<size_t>(Index)];
}
