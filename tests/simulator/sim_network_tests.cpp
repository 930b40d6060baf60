// The simulator's network listeners on real sockets of 127.0.0.1: RTU over TCP as a serial device
// server in raw mode carries it, and a Modbus TCP gateway with the instrument behind it.
#include <fstream>
#include <iterator>

#include "sim_test_util.h"
#include "tcp_client.h"

namespace kt9m_test {
namespace {

sim::Bytes Rtu(std::initializer_list<uint8_t> head) {
  sim::Bytes frame(head);
  sim::AppendCrc(frame);
  return frame;
}

// The MBAP form of a reply PDU for a unit.
std::string MbapHex(uint16_t transaction, uint8_t unit, const sim::Bytes& pdu) { return sim::Hex(Mbap(transaction, unit, pdu)); }

class SimNetwork : public SimLineTest {
 protected:
  void SetUp() override {
    SimLineTest::SetUp();
    rtu_port_ = session().simulator().ListenRtuOverTcp();
    mbap_port_ = session().simulator().ListenModbusTcp(0, GatewayException());
  }
  virtual uint8_t GatewayException() { return sim::kGatewayTargetFailed; }

  // Sends one request over a TCP connection and returns the reply bytes, as Exchange() does on the
  // terminal: after the simulator has logged the request. On RTU over TCP a request the instrument
  // leaves unanswered returns at once, as does one where `awaited` is 0 (a gateway's broadcast).
  sim::Bytes TcpExchange(TcpClient& client, const sim::Bytes& request, size_t awaited, bool gateway = false) {
    const size_t before = log().Size();
    client.Send(request);
    EXPECT_TRUE(log().WaitForCount(before + 1, 2s)) << "request never reached the simulator";
    const auto entry = log().Last();
    if (awaited == 0 || (!gateway && (!entry || !entry->answered))) return client.Receive(1, 20ms);  // must stay empty
    sim::Bytes got = client.Receive(awaited, 2s);
    const sim::Bytes more = client.Receive(1, 2ms);
    got.insert(got.end(), more.begin(), more.end());
    return got;
  }

  uint16_t rtu_port_ = 0;
  uint16_t mbap_port_ = 0;
};

// A device server in raw mode is a cable: the same request gets the same bytes back as on the
// terminal, and the request log tells the two apart only by the link.
TEST_F(SimNetwork, RtuOverTcpRepliesByteForByteAsTheTerminal) {
  struct Case {
    const char* what;
    sim::Bytes request;
    size_t awaited;
  };
  const Case cases[] = {
      {"identification", sim::MakeRequest(1, 3, 0x1F00, 1), 7},
      {"link settings as input registers", sim::MakeRequest(1, 4, 30, 3), 11},
      {"a write, echoed", sim::MakeRequest(1, 6, 6, 42), 8},
      {"the write read back", sim::MakeRequest(1, 3, 6, 1), 7},
      {"no such register", sim::MakeRequest(1, 3, 0x0041, 1), 5},
      {"count 0", sim::MakeRequest(1, 3, 6, 0), 5},
      {"write multiple registers", Rtu({1, 16, 0, 6, 0, 1, 2, 0, 5}), 5},
      {"another device", sim::MakeRequest(9, 3, 0x1F00, 1), 7},
      {"a broadcast write", sim::MakeRequest(0, 6, 7, 3), 8},
  };
  TcpClient tcp(rtu_port_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    instrument().Poke(6, 0);
    instrument().Poke(7, 0);
    const sim::Bytes on_terminal = Exchange(c.request, c.awaited);
    const auto terminal_entry = log().Last();
    instrument().Poke(6, 0);
    instrument().Poke(7, 0);
    const sim::Bytes over_tcp = TcpExchange(tcp, c.request, c.awaited);
    const auto tcp_entry = log().Last();
    EXPECT_EQ(sim::Hex(over_tcp), sim::Hex(on_terminal));
    ASSERT_TRUE(terminal_entry && tcp_entry);
    EXPECT_EQ(sim::Hex(tcp_entry->raw), sim::Hex(c.request));
    EXPECT_EQ(tcp_entry->answered, terminal_entry->answered);
    EXPECT_EQ(tcp_entry->acted, terminal_entry->acted);
    EXPECT_EQ(tcp_entry->note, terminal_entry->note);
    EXPECT_EQ(terminal_entry->link, "");
    EXPECT_EQ(tcp_entry->link, "rtu-over-tcp");
    EXPECT_NE(sim::Describe(*tcp_entry).find("[rtu-over-tcp] " + sim::Hex(c.request)), std::string::npos) << sim::Describe(*tcp_entry);
  }
  EXPECT_EQ(instrument().Read(7), 3) << "the broadcast over TCP was carried out";
  // A frame that fails its CRC is dropped as on the line.
  sim::Bytes bad = sim::MakeRequest(1, 3, 0x1F00, 1);
  bad.back() ^= 0xFF;
  EXPECT_TRUE(TcpExchange(tcp, bad, 7).empty());
  EXPECT_NE(log().Last()->note.find("bad CRC"), std::string::npos);
}

// Every link reaches the same instrument with the same requests: a master that reads and writes
// the same way over each leaves the same request sequence in the log.
TEST_F(SimNetwork, EveryLinkLeavesTheSameRequestSequence) {
  // Requests and the length of their RTU replies.
  const std::vector<std::pair<sim::Bytes, size_t>> sequence = {
      {sim::MakeRequest(1, 3, 0x1F00, 1), 7}, {sim::MakeRequest(1, 3, 0x0006, 5), 15}, {sim::MakeRequest(1, 6, 0x0006, 12), 8},
      {sim::MakeRequest(1, 3, 0x0041, 1), 5}, {sim::MakeRequest(1, 4, 30, 3), 11}};
  TcpClient rtu(rtu_port_);
  TcpClient gateway(mbap_port_);
  std::vector<std::vector<std::string>> per_link(3);
  for (size_t link = 0; link < 3; ++link) {
    log().Clear();
    instrument().Poke(6, 0);
    uint16_t transaction = 100;
    for (const auto& [request, length] : sequence) {
      // The MBAP header and unit take the place of the address and the CRC.
      if (link == 0) {
        EXPECT_EQ(Exchange(request, length).size(), length);
      } else if (link == 1) {
        EXPECT_EQ(TcpExchange(rtu, request, length).size(), length);
      } else {
        EXPECT_EQ(TcpExchange(gateway, MbapOfRtu(transaction++, request), length + 4, true).size(), length + 4);
      }
    }
    for (const auto& entry : log().Entries()) per_link[link].push_back(sim::Hex(entry.raw) + " -> " + sim::Hex(entry.reply));
    EXPECT_EQ(per_link[link].size(), sequence.size());
  }
  EXPECT_EQ(per_link[1], per_link[0]);
  EXPECT_EQ(per_link[2], per_link[0]);
}

class SimNetworkAt38400N2 : public SimNetwork {
  SessionOptions Options() override {
    SessionOptions o;
    o.config.link = {5, 2, 1};  // ID 5, 38400, 8N2
    return o;
  }
};

// The serial side of a device server belongs to the server: over TCP the instrument is heard at
// whatever it listens with, and a change of its baud rate does not cut the TCP link.
TEST_F(SimNetworkAt38400N2, OverTcpTheLineSettingsAreTheServersAffair) {
  EXPECT_TRUE(Read(5, 0x1F00, 1).empty()) << "the terminal is at 9600";
  TcpClient tcp(rtu_port_);
  EXPECT_EQ(sim::Hex(TcpExchange(tcp, sim::MakeRequest(5, 3, 0x1F00, 1), 7)),
            sim::Hex(sim::MakeReadReply(5, 3, std::vector<uint16_t>{0x6105})));
  EXPECT_EQ(log().Last()->line.baud, 0) << "a network link carries no line settings";
  EXPECT_EQ(sim::Hex(TcpExchange(tcp, sim::MakeRequest(5, 6, 31, 1), 8)), sim::Hex(sim::MakeRequest(5, 6, 31, 1)));
  EXPECT_EQ(instrument().OwnLink().baud_code, 1);
  EXPECT_EQ(TcpExchange(tcp, sim::MakeRequest(5, 3, 31, 1), 7).size(), 7u);
  TcpClient gateway(mbap_port_);
  EXPECT_EQ(sim::Hex(gateway.Transact(MbapOfRtu(1, sim::MakeRequest(5, 3, 31, 1)), 11)), MbapHex(1, 5, {3, 2, 0, 1}));
}

// A device server in front of a half-duplex RS-485 adapter passes its echo on.
TEST_F(SimNetwork, RtuOverTcpCarriesTheEcho) {
  TcpClient tcp(rtu_port_);
  const sim::Bytes request = sim::MakeRequest(1, 3, 0x1F00, 1);
  const sim::Bytes reply = sim::MakeReadReply(1, 3, std::vector<uint16_t>{0x6105});
  session().simulator().SetEcho(true);
  EXPECT_EQ(sim::Hex(tcp.Transact(request, 15)), sim::Hex(request) + " " + sim::Hex(reply));
  session().simulator().SpoilEchoes(1);
  const sim::Bytes spoiled = tcp.Transact(request, 15);
  ASSERT_EQ(spoiled.size(), 15u);
  EXPECT_NE(sim::Hex(sim::Bytes(spoiled.begin(), spoiled.begin() + 8)), sim::Hex(request));
  EXPECT_EQ(sim::Hex(sim::Bytes(spoiled.begin() + 8, spoiled.end())), sim::Hex(reply));
  EXPECT_EQ(sim::Hex(tcp.Transact(request, 15)), sim::Hex(request) + " " + sim::Hex(reply)) << "only the next echo";
  session().simulator().SetEcho(false);
  EXPECT_EQ(sim::Hex(tcp.Transact(request, 8)), sim::Hex(reply));
  // A gateway takes the echo off its serial side: Modbus TCP never shows it.
  session().simulator().SetEcho(true);
  TcpClient gateway(mbap_port_);
  EXPECT_EQ(sim::Hex(gateway.Transact(MbapOfRtu(3, request), 12)), MbapHex(3, 1, {3, 2, 0x61, 0x05}));
}

// The reply waits for the serial side as on the terminal: the wire time at the instrument's baud
// rate, an injected delay, a split with its pause.
TEST_F(SimNetwork, RepliesTakeTheTimeOfTheSerialSide) {
  using Clock = std::chrono::steady_clock;
  const sim::Bytes request = sim::MakeRequest(1, 3, 30, 3);  // 8 + 11 characters of 10 bits at 9600
  const auto wire = std::chrono::microseconds(19 * 10 * 1000000 / 9600);
  TcpClient rtu(rtu_port_);
  TcpClient gateway(mbap_port_);
  struct Case {
    const char* what;
    std::optional<sim::Fault> fault;
    std::chrono::microseconds at_least;
  };
  const Case cases[] = {{"wire time", std::nullopt, wire}, {"delay", sim::Fault{sim::FaultKind::kDelay, 150}, wire + 150ms}};
  for (const auto& c : cases) {
    for (TcpClient* client : {&rtu, &gateway}) {
      SCOPED_TRACE(std::string(c.what) + (client == &rtu ? " over rtu-over-tcp" : " over modbus-tcp"));
      if (c.fault) faults().Next(*c.fault);
      const sim::Bytes sent = client == &rtu ? request : MbapOfRtu(9, request);
      const size_t awaited = client == &rtu ? 11 : 15;
      const auto start = Clock::now();
      EXPECT_EQ(client->Transact(sent, awaited, 2s).size(), awaited);
      EXPECT_GE(Clock::now() - start, c.at_least);
    }
  }
  // A split reply: the client gets the first piece, then the rest after the pause.
  for (TcpClient* client : {&rtu, &gateway}) {
    SCOPED_TRACE(client == &rtu ? "split over rtu-over-tcp" : "split over modbus-tcp");
    faults().Next({sim::FaultKind::kSplit, 400});
    const size_t awaited = client == &rtu ? 11 : 15;
    client->Send(client == &rtu ? request : MbapOfRtu(10, request));
    const sim::Bytes first = client->Receive(awaited, 200ms);
    EXPECT_LT(first.size(), awaited) << "the second piece came without the pause";
    const sim::Bytes rest = client->Receive(awaited - first.size(), 2s);
    EXPECT_EQ(first.size() + rest.size(), awaited);
  }
}

// A device server in raw mode has one serial line to give: a second connection is closed at once,
// and a client that closes and connects again at once is served.
TEST_F(SimNetwork, RtuOverTcpServesOneConnectionAtATime) {
  const sim::Bytes request = sim::MakeRequest(1, 3, 0x1F00, 1);
  auto first = std::make_unique<TcpClient>(rtu_port_);
  EXPECT_EQ(first->Transact(request, 7).size(), 7u);
  TcpClient second(rtu_port_);
  EXPECT_TRUE(second.ClosedByServer(2s)) << "a second connection is turned away";
  EXPECT_EQ(first->Transact(request, 7).size(), 7u) << "the first one goes on";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    first.reset();
    first = std::make_unique<TcpClient>(rtu_port_);
    EXPECT_EQ(first->Transact(request, 7, 2s).size(), 7u);
  }
}

TEST_F(SimNetwork, ModbusTcpAnswersWithTheTransactionIdAndTheInstrumentsValues) {
  TcpClient gateway(mbap_port_);
  const uint16_t link[] = {instrument().Read(30), instrument().Read(31), instrument().Read(32)};
  for (const uint16_t transaction : {0, 1, 0x1234, 0xFFFF}) {
    SCOPED_TRACE(transaction);
    const sim::Bytes reply = gateway.Transact(Mbap(transaction, 1, Pdu(3, 30, 3)), 15);
    // Transaction, protocol 0, length 9 (unit, function, byte count, three registers), unit 1.
    EXPECT_EQ(sim::Hex(reply), MbapHex(transaction, 1, {3, 6, 0, static_cast<uint8_t>(link[0]), 0, static_cast<uint8_t>(link[1]), 0,
                                                        static_cast<uint8_t>(link[2])}));
    ASSERT_EQ(reply.size(), 15u);
    EXPECT_EQ(reply[4] << 8 | reply[5], 9);
  }
  EXPECT_EQ(sim::Hex(gateway.Transact(Mbap(7, 1, Pdu(4, 0x1F00, 1)), 11)), MbapHex(7, 1, {4, 2, 0x61, 0x05}));
  EXPECT_EQ(sim::Hex(gateway.Transact(Mbap(8, 1, Pdu(6, 6, 77)), 12)), MbapHex(8, 1, Pdu(6, 6, 77)));
  EXPECT_EQ(instrument().Read(6), 77);
  // Two requests in one segment: two replies, in order.
  sim::Bytes both = Mbap(20, 1, Pdu(3, 6, 1));
  const sim::Bytes second = Mbap(21, 1, Pdu(3, 0x1F00, 1));
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(sim::Hex(gateway.Transact(both, 22)), MbapHex(20, 1, {3, 2, 0, 77}) + " " + MbapHex(21, 1, {3, 2, 0x61, 0x05}));
  // The request went to the instrument as the RTU frame a gateway makes of it.
  EXPECT_EQ(sim::Hex(log().Last()->raw), sim::Hex(sim::MakeRequest(1, 3, 0x1F00, 1)));
  EXPECT_EQ(log().Last()->link, "modbus-tcp");
}

// The instrument's exceptions come through; what the serial side leaves unanswered, or answers
// with a reply that fails its CRC, is the gateway's exception 0x0B.
TEST_F(SimNetwork, ModbusTcpPassesExceptionsAndAnswersForASilentTarget) {
  struct Case {
    const char* what;
    uint8_t unit;
    sim::Bytes pdu;
    std::optional<sim::Fault> fault;
    uint8_t reply_unit;
    sim::Bytes reply_pdu;  // empty: no reply at all
  };
  const Case cases[] = {
      {"no such register", 1, Pdu(3, 0x0041, 1), {}, 1, {0x83, 2}},
      {"count 0", 1, Pdu(3, 6, 0), {}, 1, {0x83, 3}},
      {"write multiple registers", 1, {16, 0, 6, 0, 1, 2, 0, 5}, {}, 1, {0x90, 1}},
      {"an injected exception", 1, Pdu(6, 6, 5), sim::Fault{sim::FaultKind::kException, 4}, 1, {0x86, 4}},
      {"a unit nobody holds", 9, Pdu(3, 0x1F00, 1), {}, 9, {0x83, 0x0B}},
      {"no reply", 1, Pdu(6, 6, 5), sim::Fault{sim::FaultKind::kNoReply, 0}, 1, {0x86, 0x0B}},
      {"unplugged", 1, Pdu(3, 6, 1), sim::Fault{sim::FaultKind::kUnplugged, 0}, 1, {0x83, 0x0B}},
      {"a reply with a bad CRC", 1, Pdu(3, 6, 1), sim::Fault{sim::FaultKind::kCrcLow, 0}, 1, {0x83, 0x0B}},
      {"noise after the reply", 1, Pdu(3, 6, 1), sim::Fault{sim::FaultKind::kTrailing, 3}, 1, {0x83, 0x0B}},
      {"a reply from another device", 1, Pdu(3, 6, 1), sim::Fault{sim::FaultKind::kReplyId, 7}, 7, {3, 2, 0, 0}},
      {"a broadcast", 0, Pdu(6, 7, 9), {}, 0, {}},
  };
  TcpClient gateway(mbap_port_);
  uint16_t transaction = 0x0100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    instrument().Poke(6, 0);
    if (c.fault) faults().Next(*c.fault);
    const sim::Bytes reply = TcpExchange(gateway, Mbap(transaction, c.unit, c.pdu), c.reply_pdu.empty() ? 0 : 7 + c.reply_pdu.size(), true);
    EXPECT_EQ(sim::Hex(reply), c.reply_pdu.empty() ? "" : MbapHex(transaction, c.reply_unit, c.reply_pdu));
    sim::Bytes rtu{c.unit};
    rtu.insert(rtu.end(), c.pdu.begin(), c.pdu.end());
    sim::AppendCrc(rtu);
    EXPECT_EQ(sim::Hex(log().Last()->raw), sim::Hex(rtu)) << "the request reached the serial side";
    ++transaction;
  }
  EXPECT_EQ(instrument().Read(7), 9) << "the broadcast was carried out";
  EXPECT_EQ(sim::Hex(gateway.Transact(Mbap(1, 1, Pdu(3, 0x1F00, 1)), 11)), MbapHex(1, 1, {3, 2, 0x61, 0x05})) << "still served";
}

class SimGatewayWithoutPath : public SimNetwork {
  uint8_t GatewayException() override { return sim::kGatewayPathUnavailable; }
};

// A gateway that knows its routes answers for a unit it has no path to at once, without the
// serial side; the instrument's own unit and broadcasts still go through.
TEST_F(SimGatewayWithoutPath, AnswersPathUnavailableForAUnitItCannotReach) {
  TcpClient gateway(mbap_port_);
  const size_t before = log().Size();
  EXPECT_EQ(sim::Hex(gateway.Transact(Mbap(0x0A0A, 9, Pdu(3, 0x1F00, 1)), 9)), MbapHex(0x0A0A, 9, {0x83, 0x0A}));
  EXPECT_EQ(sim::Hex(gateway.Transact(Mbap(0x0A0B, 247, Pdu(6, 6, 1)), 9)), MbapHex(0x0A0B, 247, {0x86, 0x0A}));
  EXPECT_EQ(log().Size(), before) << "nothing went to the instrument";
  EXPECT_EQ(sim::Hex(gateway.Transact(Mbap(2, 1, Pdu(3, 0x1F00, 1)), 11)), MbapHex(2, 1, {3, 2, 0x61, 0x05}));
  faults().Next({sim::FaultKind::kNoReply, 0});
  EXPECT_EQ(sim::Hex(gateway.Transact(Mbap(3, 1, Pdu(3, 0x1F00, 1)), 9)), MbapHex(3, 1, {0x83, 0x0B}))
      << "the instrument's own unit that does not answer is still a silent target";
}

// The client must check the transaction id: the fault hands it a reply that carries another one.
TEST_F(SimNetwork, ATransactionIdFaultSpoilsTheNextModbusTcpReplies) {
  TcpClient gateway(mbap_port_);
  faults().Next({sim::FaultKind::kTransactionId, 0}, 2);
  for (const uint16_t transaction : {0x2000, 0x0000}) {
    SCOPED_TRACE(transaction);
    const sim::Bytes reply = gateway.Transact(Mbap(transaction, 1, Pdu(3, 0x1F00, 1)), 11);
    ASSERT_EQ(reply.size(), 11u);
    EXPECT_NE(reply[0] << 8 | reply[1], transaction);
    const sim::Bytes right = Mbap(transaction, 1, sim::Bytes{3, 2, 0x61, 0x05});
    EXPECT_EQ(sim::Hex(sim::Bytes(reply.begin() + 2, reply.end())), sim::Hex(sim::Bytes(right.begin() + 2, right.end())));
    EXPECT_EQ(log().Last()->fault, "transaction-id");
  }
  EXPECT_EQ(sim::Hex(gateway.Transact(Mbap(0x2001, 1, Pdu(3, 0x1F00, 1)), 11)), MbapHex(0x2001, 1, {3, 2, 0x61, 0x05}))
      << "only the next two";
  // An RTU link has no transaction id: its reply stays as it is.
  TcpClient rtu(rtu_port_);
  faults().Next({sim::FaultKind::kTransactionId, 0});
  EXPECT_EQ(sim::Hex(TcpExchange(rtu, sim::MakeRequest(1, 3, 0x1F00, 1), 7)), sim::Hex(sim::MakeReadReply(1, 3, std::vector<uint16_t>{0x6105})));
}

// A header that is not Modbus TCP leaves the stream out of step: the server closes the connection
// after answering what came before it, and serves its other clients on.
TEST_F(SimNetwork, AMalformedMbapHeaderClosesTheConnection) {
  struct Case {
    const char* what;
    sim::Bytes header;
  };
  const Case cases[] = {
      {"protocol 1", {0, 5, 0, 1, 0, 6, 1}},      {"protocol 0xFFFF", {0, 5, 0xFF, 0xFF, 0, 6, 1}},
      {"length 0", {0, 5, 0, 0, 0, 0}},           {"length 1 (no function code)", {0, 5, 0, 0, 0, 1, 1}},
      {"length 255", {0, 5, 0, 0, 0, 0xFF, 1}},   {"length 0xFFFF", {0, 5, 0, 0, 0xFF, 0xFF, 1}},
  };
  TcpClient other(mbap_port_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TcpClient client(mbap_port_);
    sim::Bytes sent = Mbap(4, 1, Pdu(3, 0x1F00, 1));
    sent.insert(sent.end(), c.header.begin(), c.header.end());
    sent.insert(sent.end(), {3, 0x1F, 0, 0, 1});
    const size_t before = log().Size();
    EXPECT_EQ(sim::Hex(client.Transact(sent, 11)), MbapHex(4, 1, {3, 2, 0x61, 0x05}));
    EXPECT_TRUE(client.ClosedByServer(2s));
    EXPECT_EQ(log().Size(), before + 1) << "nothing after the bad header reached the instrument";
    EXPECT_EQ(other.Transact(Mbap(5, 1, Pdu(3, 0x1F00, 1)), 11).size(), 11u) << "another client is served on";
  }
}

// A gateway serves several masters, their requests one at a time on its serial side.
TEST_F(SimNetwork, ModbusTcpServesSeveralClientsAtOnce) {
  std::vector<std::unique_ptr<TcpClient>> clients;
  for (size_t i = 0; i < sim::NetListener::kMaxGatewayClients; ++i) clients.push_back(std::make_unique<TcpClient>(mbap_port_));
  for (size_t i = 0; i < clients.size(); ++i) clients[i]->Send(Mbap(static_cast<uint16_t>(0x300 + i), 1, Pdu(3, 30, 1)));
  for (size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sim::Hex(clients[i]->Receive(11, 2s)), MbapHex(static_cast<uint16_t>(0x300 + i), 1, {3, 2, 0, 1}));
  }
  EXPECT_EQ(session().simulator().ModbusTcp()->Clients(), sim::NetListener::kMaxGatewayClients);
  TcpClient one_too_many(mbap_port_);
  EXPECT_TRUE(one_too_many.ClosedByServer(2s));
  clients.pop_back();
  TcpClient in_its_place(mbap_port_);
  EXPECT_EQ(in_its_place.Transact(Mbap(1, 1, Pdu(3, 30, 1)), 11, 2s).size(), 11u);
}

// For tests of reconnection: the server can drop its clients, stop and come back on its port; a
// stop does not wait for a reply it holds back.
TEST_F(SimNetwork, ListenersDropStopAndComeBack) {
  const sim::Bytes request = sim::MakeRequest(1, 3, 0x1F00, 1);
  TcpClient gateway(mbap_port_);
  TcpClient rtu(rtu_port_);
  ASSERT_EQ(gateway.Transact(MbapOfRtu(1, request), 11).size(), 11u);
  session().simulator().ModbusTcp()->DropClients();
  EXPECT_TRUE(gateway.ClosedByServer(2s));
  EXPECT_EQ(TcpClient(mbap_port_).Transact(MbapOfRtu(2, request), 11).size(), 11u) << "new connections are served";
  EXPECT_EQ(rtu.Transact(request, 7).size(), 7u) << "the other listener's clients stay";

  EXPECT_EQ(session().simulator().ModbusTcp()->Url(), "modbus-tcp://127.0.0.1:" + std::to_string(mbap_port_));
  EXPECT_EQ(session().simulator().RtuOverTcp()->Url(), "rtu-over-tcp://127.0.0.1:" + std::to_string(rtu_port_));
  session().MapPort(300, session().simulator().RtuOverTcp()->Url());
  std::ifstream map(session().folder() / "Com_Map.txt");
  const std::string map_text((std::istreambuf_iterator<char>(map)), std::istreambuf_iterator<char>());
  EXPECT_EQ(map_text, "COM200 " + session().device() + "\nCOM300 rtu-over-tcp://127.0.0.1:" + std::to_string(rtu_port_) + "\n");

  // Stopped while it holds a reply back for ten seconds: it ends at once, closing the connection.
  faults().Next({sim::FaultKind::kDelay, 10000});
  const size_t before = log().Size();
  rtu.Send(request);
  ASSERT_TRUE(log().WaitForCount(before + 1, 2s));
  const auto start = std::chrono::steady_clock::now();
  session().simulator().CloseRtuOverTcp();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(session().simulator().RtuOverTcp(), nullptr);
  EXPECT_TRUE(rtu.Receive(7, 2s).empty()) << "the reply held back never came";
  EXPECT_TRUE(rtu.ClosedByServer(2s));
  EXPECT_THROW(TcpClient{rtu_port_}, std::runtime_error) << "nobody listens any more";

  EXPECT_EQ(session().simulator().ListenRtuOverTcp(rtu_port_), rtu_port_);
  EXPECT_EQ(TcpClient(rtu_port_).Transact(request, 7).size(), 7u) << "back on its port";
  try {
    session().simulator().ListenRtuOverTcp(mbap_port_);
    ADD_FAILURE() << "a port already taken was had";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "rtu-over-tcp 127.0.0.1:" + std::to_string(mbap_port_) + ": Address already in use");
  }
}

}  // namespace
}  // namespace kt9m_test
