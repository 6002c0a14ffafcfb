#include "lib/protocol/proto-common.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/channel/channel.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "libquilcat/lib/io/testing/loopback-pair.h"

namespace {

using cat::testing::LoopbackPair;
using cat::testing::ReceiveAll;
using cat::testing::SendAll;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

std::string MagicBytes() {
  return Bytes({static_cast<int>(PROTO_MAGIC >> 24), static_cast<int>((PROTO_MAGIC >> 16) & 0xFF),
                static_cast<int>((PROTO_MAGIC >> 8) & 0xFF), static_cast<int>(PROTO_MAGIC & 0xFF)});
}

// Our channel on the client side of a loopback connection, a raw peer on
// the other.
class ProtoCommonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.ok());
    ASSERT_EQ(channel_.Open(pair_.client, false), 0);
    pair_.client = -1;  // the channel owns it now
  }

  LoopbackPair pair_;
  Channel channel_{81920};
};

TEST_F(ProtoCommonTest, WritesHeaderBigEndian) {
  EXPECT_EQ(ProtoVersion(), 70) << "the character F until changed";
  struct Case { const char* name; int version; int command; int length; std::string tail; };
  const Case kCases[] = {
      {"response with 300 bytes of sections", 70, SCMD_RESPONSE, 300, Bytes({0x46, 0x0C, 0x01, 0x2C})},
      {"request followed by a message", 70, SCMD_REQUEST, 0, Bytes({0x46, 0x01, 0x00, 0x00})},
      {"version set at start-up", 71, SCMD_LIST_VERSION, 0xFFFF, Bytes({0x47, 0x1C, 0xFF, 0xFF})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ProtoInit(static_cast<uint8_t>(c.version));
    ASSERT_EQ(ProtoWriteHeader(channel_, static_cast<uint16_t>(c.length), static_cast<uint8_t>(c.command)), 0);
    ASSERT_EQ(channel_.FlushWrite(0), 0);
    EXPECT_EQ(ReceiveAll(pair_.server, 8), MagicBytes() + c.tail);
  }
  ProtoInit(70);
}

TEST_F(ProtoCommonTest, ReadsHeadersAndRejectsWrongMagic) {
  std::string reversed = MagicBytes();
  std::swap(reversed[0], reversed[3]);
  std::swap(reversed[1], reversed[2]);
  struct Case { const char* name; std::string bytes; int want; int command; int length; };
  const Case kCases[] = {
      {"valid header", MagicBytes() + Bytes({0x46, 0x0B, 0x00, 0x00}), 0, 11, 0},
      {"magic in reverse order", reversed + Bytes({0x47, 0x0C, 0x01, 0x2C}), ERR_PROTO, 12, 300},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SendAll(pair_.server, c.bytes + "X"));
    uint16_t length = 0;
    uint8_t command = 0, version = 0;
    EXPECT_EQ(ProtoReadHeader(channel_, length, command, version), c.want);
    EXPECT_EQ(command, c.command) << "out-values are filled even for a wrong magic";
    EXPECT_EQ(length, c.length);
    // All 8 bytes were consumed: the next byte is the marker.
    uint8_t marker = 0;
    ASSERT_EQ(channel_.ReadByte(&marker), 0);
    EXPECT_EQ(marker, 'X');
  }
}

TEST_F(ProtoCommonTest, TruncatedHeaderGivesTheChannelsCode) {
  ASSERT_TRUE(SendAll(pair_.server, MagicBytes() + Bytes({0x46, 0x0C})));
  pair_.CloseServer();
  uint16_t length = 0;
  uint8_t command = 0, version = 0;
  EXPECT_EQ(ProtoReadHeader(channel_, length, command, version), ERR_IO);
}

TEST_F(ProtoCommonTest, SectionsFollowTheirForm) {
  struct Case { const char* name; int id; bool text; std::string value; int want; std::string wire; };
  const Case kCases[] = {
      {"one-byte section", SPROTO_ID_PROTO_VERSION, false, "\x46", 0, Bytes({28, 0x46})},
      {"variable section given one byte", SPROTO_ID_SERVER_ID, false, "\x01", ERR_PROTO, ""},
      {"variable section given a text", SPROTO_ID_SERVER_ID, true, "abc", 0, Bytes({29, 0, 3}) + "abc"},
      {"fixed section given a text", SPROTO_ID_PROTO_VERSION, true, "abc", ERR_PROTO, ""},
      {"four-byte section given one byte", SPROTO_ID_ALIVE, false, "\x01", ERR_PROTO, ""},
      {"id 0", 0, false, "\x01", ERR_PROTO, ""},
      {"id 54", 54, true, "abc", ERR_PROTO, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int rc = c.text ? ProtoWriteSection(channel_, static_cast<uint8_t>(c.id), c.value)
                          : ProtoWriteSection(channel_, static_cast<uint8_t>(c.id), static_cast<uint8_t>(c.value[0]));
    EXPECT_EQ(rc, c.want);
    ASSERT_EQ(ProtoWriteVarData(channel_, "|", 1), 0);  // a marker after the section
    ASSERT_EQ(channel_.FlushWrite(0), 0);
    EXPECT_EQ(ReceiveAll(pair_.server, c.wire.size() + 3), c.wire + Bytes({0, 1, '|'}));
  }
}

TEST_F(ProtoCommonTest, VariableDataBounds) {
  EXPECT_EQ(ProtoWriteVarData(channel_, nullptr, 1), ERR_INVAL);
  EXPECT_EQ(ProtoWriteVarData(channel_, "x", -1), ERR_INVAL);
  const std::string too_long(65536, 'l');
  EXPECT_EQ(ProtoWriteVarData(channel_, too_long.data(), 65536), ERR_INVAL) << "a count that would wrap";
  EXPECT_EQ(ProtoWriteString(channel_, too_long), ERR_INVAL);

  char buffer[1024];
  EXPECT_EQ(ProtoReadVarData(channel_, nullptr, 10), ERR_INVAL);
  EXPECT_EQ(ProtoReadVarData(channel_, buffer, 0), ERR_INVAL);

  struct Case { const char* name; unsigned count; int want; };
  const Case kCases[] = {
      {"count equal to the capacity", 1023, 1023},
      {"count above the capacity", 1024, ERR_PROTO},
      {"empty value", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string wire = Bytes({static_cast<int>(c.count >> 8), static_cast<int>(c.count & 0xFF)});
    if (c.want >= 0) wire += std::string(c.count, 'v');
    wire += "M";
    ASSERT_TRUE(SendAll(pair_.server, wire));
    EXPECT_EQ(ProtoReadVarData(channel_, buffer, 1023), c.want);
    uint8_t marker = 0;
    ASSERT_EQ(channel_.ReadByte(&marker), 0);
    EXPECT_EQ(marker, 'M') << "a refused count reads nothing more";
  }
}

TEST_F(ProtoCommonTest, ReadStringStopsAtZeroAndAtItsBound) {
  ASSERT_TRUE(SendAll(pair_.server, Bytes({0, 5, 'a', 'b', 0, 'c', 'd'})));
  std::string text = "old";
  ASSERT_EQ(ProtoReadString(channel_, text), 0);
  EXPECT_EQ(text, "ab");

  ASSERT_TRUE(SendAll(pair_.server, Bytes({0x20, 0x01})));  // 8193 bytes announced
  text = "kept";
  EXPECT_EQ(ProtoReadString(channel_, text), ERR_PROTO);
  EXPECT_EQ(text, "kept");
}

TEST(ProtoCommonTablesTest, CommandNames) {
  struct Case { int command; const char* want; };
  const Case kCases[] = {
      {0, "Unknown command"},        {1, "SCMD_REQUEST"},          {12, "SCMD_RESPONSE"},
      {22, "SCMD_REQUEST_SSL_2"},    {23, "SCMD_PKG_VER_QUERY"},   {24, "SCMD_GET_FOLDER_LIST"},
      {25, "Unknown command"},       {255, "Unknown command"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    EXPECT_STREQ(ProtoCmd2String(static_cast<uint8_t>(c.command)), c.want);
  }
}

TEST(ProtoCommonTablesTest, VersionChecks) {
  struct Case { int version; PV_TEST_CODE want; };
  const Case kCases[] = {
      {69, PV_UNSUPPORT_OLD_SERVER}, {70, PV_MATCH_SUPPORT},          {71, PV_UNMATCH_SUPPORT},
      {75, PV_UNMATCH_SUPPORT},      {79, PV_UNMATCH_SUPPORT},        {80, PV_UNSUPPORT_OLD_CLIENT},
      {0, PV_UNSUPPORT_OLD_SERVER},  {255, PV_UNSUPPORT_OLD_CLIENT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(ProtoCheck(c.version), c.want);
  }
  struct Build { int build; bool too_old; };
  const Build kBuilds[] = {{3999, false}, {4000, true}, {4149, true}, {4150, false}};
  for (const Build& b : kBuilds) {
    SCOPED_TRACE(b.build);
    EXPECT_EQ(IsServerVersionTooOld(b.build), b.too_old);
  }
}

TEST(ProtoCommonTablesTest, ErrorTextsAndSectionAttributes) {
  EXPECT_STREQ(ProtoGetErroString(0), "Protocol finished successfully");
  EXPECT_STREQ(ProtoGetErroString(4), "Protocol aborted due to invalid argument");
  EXPECT_STREQ(ProtoGetErroString(5), "Unknown protocol error");
  EXPECT_STREQ(ProtoGetErroString(-1), "Unknown protocol error");

  EXPECT_EQ(ProtoGetSecAttr(0), nullptr);
  EXPECT_EQ(ProtoGetSecAttr(54), nullptr);
  struct Case { int id; bool has_len; int head_len; int len; const char* name; };
  const Case kCases[] = {
      {1, false, 1, 1, "SPROTO_ID_RES"},           {3, true, 3, 0, "SPROTO_ID_USER"},
      {9, false, 1, 8, "SPROTO_ID_SID"},           {12, false, 1, 4, "SPROTO_ID_SEQID"},
      {47, false, 1, 2, "SPROTO_ID_PKG_MAJOR_VERSION"}, {53, true, 3, 0, "SPROTO_ID_PATCH_TOKEN"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const SYNC_SECTION_ATTR_tag* attr = ProtoGetSecAttr(static_cast<uint8_t>(c.id));
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(attr->id, c.id);
    EXPECT_EQ(attr->hasLen, c.has_len);
    EXPECT_EQ(attr->headLen, c.head_len);
    EXPECT_EQ(attr->len, c.len);
    EXPECT_STREQ(attr->name, c.name);
  }
  for (int id = 1; id <= kMaxSectionId; ++id) {
    const SYNC_SECTION_ATTR_tag* attr = ProtoGetSecAttr(static_cast<uint8_t>(id));
    EXPECT_EQ(attr->id, id);
    EXPECT_EQ(attr->hasLen, attr->len == 0);
  }
}

}  // namespace
