/*
 * Keeps a current point for MoveTo and LineTo and draws lines pixel by pixel on the painter the
 * form sets while painting.
 */
#include "forms/Canvas.h"

#include <QPainter>
#include <cstdlib>
#include <vector>

#include "forms/Native.h"
#include "forms/NativeObjects.h"

void TCanvas::MoveTo(int X, int Y) { pos_ = {X, Y}; }

void TCanvas::LineTo(int X, int Y) {
  if (painter_ == nullptr) throw EInvalidOperation("Canvas does not allow drawing");
  // Bresenham from the current point, stopping before (X, Y): the end point is not drawn.
  std::vector<QPoint> points;
  int x = pos_.X, y = pos_.Y;
  const int dx = std::abs(X - x), sx = x < X ? 1 : -1;
  const int dy = -std::abs(Y - y), sy = y < Y ? 1 : -1;
  int err = dx + dy;
  // From (0,0) to (3,1) this gives (0,0), (1,0), (2,1). When start and end match, nothing is drawn
  // but the end still becomes current.
  while (x != X || y != Y) {
    points.emplace_back(x, y);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  if (!points.empty()) {
    QPainter& painter = painter_->Painter;
    painter.save();
    // With antialiasing off each point is exactly one pixel; save and restore leave the painter as
    // it was.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(ToQColor(pen_.Color()), 1));
    painter.drawPoints(points.data(), static_cast<int>(points.size()));
    painter.restore();
  }
  pos_ = {X, Y};
}
