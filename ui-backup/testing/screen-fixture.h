// Test helper: the fixture of a window test that meets the real program on
// an Xvfb of its own. SetUp requires the X tools every such test drives the
// windows with, and the test's own peers; as root it requires setpriv (the
// program runs without root's file access override); then it starts the
// display and sets its DPI to 96. `S` is the test's screen (Screen or a
// class of its own derived from it), `Base` ::testing::Test or a
// ::testing::TestWithParam<...>.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
#include "ui-backup/testing/x-screen.h"

namespace ui_testing {

template <typename S, typename Base = ::testing::Test>
class ScreenFixture : public Base {
 protected:
  explicit ScreenFixture(std::initializer_list<const char*> peers) : peers_(peers) {}

  void SetUp() override {
    for (const char* peer : {"Xvfb", "xdotool", "xwininfo", "xrdb", "import"}) LARKSPAN_REQUIRE_PROGRAM(peer);
    for (const char* peer : peers_) LARKSPAN_REQUIRE_PROGRAM(peer);
    if (geteuid() == 0) LARKSPAN_REQUIRE_PROGRAM("setpriv");
    ASSERT_TRUE(display_.Start());
    screen_ = std::make_unique<S>(display_.display());
    ASSERT_TRUE(screen_->SetXftDpi(96));
  }

  larkspan::testing::XvfbDisplay display_;
  std::unique_ptr<S> screen_;

 private:
  const std::vector<const char*> peers_;  // the test's own peers, string literals
};

}  // namespace ui_testing
