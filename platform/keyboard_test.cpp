/*
 * Checks ReadKey and KeyPressed against a headless back end fed with scripted keys: two-part
 * extended keys, peeking, end of input and the screen update before a read.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/test_support.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<video::HeadlessBackend>(25);
    // SetBackend takes ownership, so the test keeps a plain pointer for pushing keys.
    keys = backend.get();
    video::SetBackend(std::move(backend));
    video::SetEndOfInputHandler(nullptr);
  }
  // The handler lives in the shared screen state and would otherwise carry over into later tests.
  void TearDown() override { video::SetEndOfInputHandler(nullptr); }
  video::HeadlessBackend* keys = nullptr;
};

TEST_F(KeyboardTest, ExtendedKeyGivesZeroThenScanCode) {
  keys->PushKey(0, 0x48, 0x01);  // Shift-Up
  keys->PushText("a");
  keys->PushKey(0, 0x3B);        // F1
  EXPECT_EQ(video::ReadKey(), 0);
  EXPECT_EQ(video::ShiftFlags(), 0x01);
  // The pending scan code alone makes this true; the back end is not asked.
  EXPECT_TRUE(video::KeyPressed()) << "the scan code waits";
  EXPECT_EQ(video::ReadKey(), 0x48);
  EXPECT_EQ(video::ReadKey(), 'a');
  EXPECT_EQ(video::ShiftFlags(), 0x00);
  EXPECT_EQ(video::ReadKey(), 0);
  EXPECT_EQ(video::ReadKey(), 0x3B);
  EXPECT_FALSE(video::KeyPressed());
}

TEST_F(KeyboardTest, KeyPressedKeepsTheKey) {
  keys->PushText("xy");
  EXPECT_TRUE(video::KeyPressed());
  // The first call moved 'x' into the peek slot; a second one that fetched again would lose it.
  EXPECT_TRUE(video::KeyPressed());
  EXPECT_EQ(video::ReadKey(), 'x');
  EXPECT_EQ(video::ReadKey(), 'y');
  EXPECT_FALSE(video::KeyPressed());
}

TEST_F(KeyboardTest, EndOfInputWithoutHandlerGivesEscForever) {
  keys->PushText("q");
  EXPECT_EQ(video::ReadKey(), 'q');
  // The end is not remembered: each call asks the back end again and falls back to Esc.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(video::ReadKey(), 0x1B);
}

TEST_F(KeyboardTest, EndOfInputCallsHandler) {
  video::SetEndOfInputHandler([] { dos::Terminate(9); });
  keys->PushText("k");
  EXPECT_EQ(video::ReadKey(), 'k');
  // The handler ends the program inside ReadKey, so the Esc is not returned here.
  EXPECT_EQ(kyptest::ExitCodeOf([] { video::ReadKey(); }), 9);
}

TEST_F(KeyboardTest, NoBackendIsEndOfInput) {
  video::SetBackend(nullptr);
  EXPECT_FALSE(video::HaveTerminal());
  EXPECT_FALSE(video::KeyPressed());
  EXPECT_EQ(video::ReadKey(), 0x1B);
  video::SetEndOfInputHandler([] { dos::Terminate(4); });
  EXPECT_EQ(kyptest::ExitCodeOf([] { video::ReadKey(); }), 4);
}

TEST_F(KeyboardTest, KeyReadShowsThePopupFirst) {
  video::EnterPopup();
  video::SetVideoEnabled(false);
  video::VideoMemory()[0] = {'P', 0x70};
  video::SetVideoEnabled(true);
  // No video call follows this write, so only the present at the start of ReadKey can show it.
  video::VideoMemory()[1] = {'Q', 0x70};
  keys->PushText("z");
  EXPECT_EQ(video::ReadKey(), 'z');
  EXPECT_EQ(keys->shown[1].ch, 'Q') << "a direct write is on screen before the key is awaited";
  video::LeavePopup();
}

}  // namespace
