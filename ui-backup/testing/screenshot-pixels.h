// Test helper: what a window test reads off a screenshot (a PNG the
// screen's Shot made), through ImageMagick's convert: strips of pixels,
// the row of the default buttons' blue, and the runs of a row that stand
// out from its background (a row of buttons).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/shell.h"

namespace ui_testing {

// The pixels of the strip `crop` (an ImageMagick geometry) of the PNG `png`,
// row by row, as 0xRRGGBB.
inline std::vector<int> Pixels(const std::string& png, const std::string& crop) {
  std::istringstream rows(platform::testing::RunAndCapture("convert " + larkspan::testing::Quote(png) + " -crop " +
                                                           crop + " +repage -depth 8 txt:-"));
  std::vector<int> pixels;
  for (std::string line; std::getline(rows, line);) {
    const size_t hash = line.find('#');
    if (line.empty() || line[0] == '#' || hash == std::string::npos || line.size() < hash + 7) continue;
    pixels.push_back(std::stoi(line.substr(hash + 1, 6), nullptr, 16));
  }
  return pixels;
}

// Column `x` of the PNG `png`, top to bottom.
inline std::vector<int> Column(const std::string& png, int x) {
  return Pixels(png, "1x10000+" + std::to_string(x) + "+0");
}

// Row `y` of the PNG `png`, from the left.
inline std::vector<int> Row(const std::string& png, int y) {
  return Pixels(png, "10000x1+0+" + std::to_string(y));
}

// The first row from the top that is the blue of a default button (or its
// edge) from column `x` for 60 pixels on, or -1: a blue title or figures
// above the buttons are never blue that wide.
inline int FirstBlueRow(const std::string& png, int x) {
  const auto blue = [](int rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return b > 200 && r < 60 && g > 120 && g < 180;
  };
  const std::vector<int> column = Column(png, x);
  for (size_t y = 0; y < column.size(); ++y) {
    if (!blue(column[y])) continue;
    const std::vector<int> row = Row(png, static_cast<int>(y));
    bool wide = row.size() > static_cast<size_t>(x + 60);
    for (int i = x; wide && i <= x + 60; ++i) wide = blue(row[i]);
    if (wide) return static_cast<int>(y);
  }
  return -1;
}

// The runs of row `y` of the PNG `png` whose pixels differ from the row's
// first (the window's background), at least `min_width` wide and right of
// `from_x`, as [first, last] x pairs from the left.
inline std::vector<std::pair<int, int>> ButtonRuns(const std::string& png, int y, int from_x, int min_width) {
  const std::vector<int> row = Row(png, y);
  std::vector<std::pair<int, int>> runs;
  if (row.empty()) return runs;
  const int background = row[0];
  const auto differs = [&](int rgb) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(((rgb >> shift) & 0xFF) - ((background >> shift) & 0xFF)));
    return most > 24;
  };
  int start = -1;
  const auto close = [&](int last) {
    if (start >= 0 && last - start + 1 >= min_width && start > from_x) runs.emplace_back(start, last);
    start = -1;
  };
  for (int x = 0; x < static_cast<int>(row.size()); ++x) {
    if (differs(row[x])) {
      if (start < 0) start = x;
    } else {
      close(x - 1);
    }
  }
  close(static_cast<int>(row.size()) - 1);
  return runs;
}

}  // namespace ui_testing
