/*
 * Packs two marks and a real type into one negative filter number and takes them apart again. The
 * number is turned into its unsigned magnitude, masked or tested there and negated back, so -5
 * with the system mark becomes -65541 and yields -5 again.
 */
#include "client/core/handlers/event-handler.h"

#include <cstdint>

#include "lib/log.h"

namespace {

constexpr const char* kLog = "worker_debug";
constexpr uint32_t kSystemFilterBit = 0x10000;
constexpr uint32_t kSessionFilterBit = 0x20000;
constexpr uint32_t kRealFilterMask = 0xFFF;
// Below this value a system filter type is one whose event is preserved.
constexpr int kPreserveSystemFilterBelow = -68095;

// The magnitude in 32-bit two's complement, so that INT_MIN stays defined.
uint32_t Magnitude(int filter_type) { return 0u - static_cast<uint32_t>(filter_type); }
[[nodiscard]] int Negated(uint32_t magnitude) { return static_cast<int>(0u - magnitude); }

}  // namespace

EventContext& EventHandler::GetContext() const {
  LK_ASSERT(kLog, context_ != nullptr, "Handler without context");
  return *context_;
}

void EventHandler::SetSystemFilterType(int& filter_type) {
  filter_type = Negated(Magnitude(filter_type) | kSystemFilterBit);
}

void EventHandler::SetSessionFilterType(int& filter_type) {
  filter_type = Negated(Magnitude(filter_type) | kSessionFilterBit);
}

bool EventHandler::IsSystemFilterType(int filter_type) { return (Magnitude(filter_type) & kSystemFilterBit) != 0; }

bool EventHandler::IsSessionFilterType(int filter_type) {
  return (Magnitude(filter_type) & kSessionFilterBit) != 0;
}

bool EventHandler::IsPreserveSystemFilterEvent(int filter_type) {
  // Both tests are needed. -68096 (magnitude 0x10A00) has the system bit and passes; -65541
  // (0x10005) has it but is not low enough; -131077 (0x20005) is low enough but lacks the bit.
  return IsSystemFilterType(filter_type) && filter_type < kPreserveSystemFilterBelow;
}

int EventHandler::GetRealFilterType(int filter_type) { return Negated(Magnitude(filter_type) & kRealFilterMask); }
