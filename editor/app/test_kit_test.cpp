// The test kit itself: what one App test leaves in the running engine does not reach the next.
#include "app/app_testing.h"
#include "sidcore/engine/control.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace app::test_kit_test {
namespace {

using app::testing::Driver;

// The output's settings a test changed (through the Audio page's setters) are a fresh program's
// again for the next App: no interface driver or interface named, low latency and the DAC
// leakage preference off, the system's default device.
TEST(TestKit, ANewDriverStartsFromAFreshProgramsOutputSettings) {
  {
    Driver first;
    first.frame();
    lib::set_interface_name(std::string("ASIO4ALL"));
    lib::set_interface_driver(1);
    lib::set_low_latency(true);
    lib::set_dac_leakage(2);
    first.frame();
    ASSERT_TRUE(lib::low_latency());
    ASSERT_TRUE(lib::interface_driver_on());
  }
  Driver next;
  next.frame();
  EXPECT_FALSE(lib::interface_driver_on());
  EXPECT_EQ(lib::interface_name(), std::nullopt);
  EXPECT_FALSE(lib::low_latency());
  EXPECT_EQ(lib::dac_leakage(), 0);
  EXPECT_EQ(lib::output_device(), std::nullopt);
}

}  // namespace
}  // namespace app::test_kit_test
