/*
 * Turns the stored window width and height texts into a start size, and writes a changed size back
 * to the base settings file. Pixels accepts only non-negative digit strings up to kLargestSide.
 * Side keeps a stored side between the designed size and the available one, and StartPlace slides
 * a window back inside the available area.
 */
#include "app/window_size.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "store/settings_file.h"

namespace tplpush::app {

namespace {

// Upper bound on a stored side; anything larger is rejected rather than clamped.
constexpr int kLargestSide = 100000;

// A whole number of pixels, digits only.
std::optional<int> Pixels(const Text& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars accepts a leading '-', so it is refused here; stop != end rejects trailing text
  // such as "800px".
  if (text.empty() || text.front() == '-' || error != std::errc() || stop != end || value > kLargestSide)
    return std::nullopt;
  return value;
}

// designed wins over available: stored 2000, designed 800 and available 1600 give 1600; with
// available 600 they give 800.
int Side(int stored, int designed, int available) { return std::max(designed, std::min(stored, available)); }

}  // namespace

QSize StartSize(QSize designed, const Text& width, const Text& height, QSize available) {
  const std::optional<int> w = Pixels(width);
  const std::optional<int> h = Pixels(height);
  // Both sides must parse, so one bad value discards the other as well.
  if (!w || !h) return designed;
  return {Side(*w, designed.width(), available.width()), Side(*h, designed.height(), available.height())};
}

QPoint StartPlace(QPoint designed, QSize size, const QRect& available) {
  // right() + 1 - width is the x where the window's right edge meets the area's; a window wider
  // than the area is put at left() by max.
  const int x = std::max(available.left(), std::min(designed.x(), available.right() + 1 - size.width()));
  const int y = std::max(available.top(), std::min(designed.y(), available.bottom() + 1 - size.height()));
  return {x, y};
}

// The window's size is the window's own, not an account's: it stays in the
// base file whichever account is chosen.
QSize ReadWindowSize(QSize designed, QSize available) {
  const std::string base = store::SettingsFile::BasePath();
  return StartSize(designed, store::SettingsFile::ReadAt(base, "Window", "width"),
                   store::SettingsFile::ReadAt(base, "Window", "height"), available);
}

void WriteWindowSize(QSize size, QSize designed, QSize available) {
  // Compared with what would be read back, so a size equal to the clamped or designed size that
  // reading gives is not written.
  if (ReadWindowSize(designed, available) == size) return;
  const std::string base = store::SettingsFile::BasePath();
  // Height is written only when writing the width succeeded.
  if (store::SettingsFile::WriteAt(base, "Window", "width", std::to_string(size.width())))
    store::SettingsFile::WriteAt(base, "Window", "height", std::to_string(size.height()));
}

}  // namespace tplpush::app
