// Helpers of the simulator tests: a fixture with a bare client on the simulator's terminal.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "raw_line.h"
#include "sim_fixture.h"

namespace kt9m_test {

using namespace std::chrono_literals;

class SimLineTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    line_ = std::make_unique<RawLine>(session().device(), sim::LineSettings{9600, 1, std::nullopt});
  }
  void TearDown() override {
    line_.reset();
    SimTest::TearDown();
  }
  RawLine& line() { return *line_; }

  // Sends one request and returns the reply bytes (up to `awaited`), after the simulator has
  // logged the request. An unanswered request returns at once with nothing.
  sim::Bytes Exchange(const sim::Bytes& request, size_t awaited) {
    const size_t before = log().Size();
    line().Send(request);
    EXPECT_TRUE(log().WaitForCount(before + 1, 2s)) << "request never reached the simulator";
    const auto entry = log().Last();
    if (!entry || !entry->answered) return line().Receive(1, 20ms);  // must stay empty
    // Collect what the simulator says it sent (an exception is shorter than the awaited reply),
    // and then whatever else arrives in a moment: a test compares the bytes on the line.
    sim::Bytes got = line().Receive(std::min(awaited, entry->reply.size()), 1s);
    const sim::Bytes more = line().Receive(1, 2ms);
    got.insert(got.end(), more.begin(), more.end());
    return got;
  }
  sim::Bytes Read(uint8_t id, uint16_t address, uint16_t count) {
    return Exchange(sim::MakeRequest(id, 3, address, count), 5 + 2 * size_t{count});
  }
  sim::Bytes Write(uint8_t id, uint16_t address, uint16_t value) { return Exchange(sim::MakeRequest(id, 6, address, value), 8); }
  // One register read at ID 1 through the terminal; fails the test when there is no answer.
  uint16_t Reg(uint16_t address, uint8_t id = 1) {
    const sim::Bytes r = Read(id, address, 1);
    EXPECT_EQ(r.size(), 7u) << "no reply for register " << address;
    return r.size() == 7 ? static_cast<uint16_t>(r[3] << 8 | r[4]) : 0;
  }

 private:
  std::unique_ptr<RawLine> line_;
};

}  // namespace kt9m_test
