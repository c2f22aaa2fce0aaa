// The cipher against the published ECB vectors of Blowfish, including the variable-key table.
#include "shared_network/blowfish.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes two digits at a time, so "4EF9" gives 0x4E and 0xF9. A lone last digit is left out, and
// std::stoi throws on a pair that does not start with a number.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// All three are hex text, first digit pair first in memory, which fixes the byte order in which
// the cipher must read and write a block.
struct Vector {
  const char* key;
  const char* clear;
  const char* cipher;
};

// Every row has an eight-byte key and a single eight-byte block; other key lengths are left to the
// variable-key table.
const Vector kEcb[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// The first 1 to 24 bytes of one key, each enciphering FEDCBA9876543210.
const char* const kVariableKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
// Indexed by key length minus one: the first entry belongs to the key F0, the second to F0E1, and
// the eighth, E87A244E2CC85E82, to the first eight bytes.
const char* const kVariableKeyCipher[24] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
    "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
    "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
    "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

// One key object serves all rows, so BlowfishSetKey must replace everything the row before left in
// it. Both block calls work in place: decryption starts from the bytes that encryption has just
// written and has to bring back the clear text, with no new key setup in between.
TEST(Blowfish, PublishedEcbVectorsBothWays) {
  BLOWFISH_KEY key;
  for (const Vector& v : kEcb) {
    std::vector<uint8_t> k = Hex(v.key), block = Hex(v.clear);
    BlowfishSetKey(&key, k.data(), static_cast<int>(k.size()));
    BlowfishEncryptBlock(&key, block.data());
    EXPECT_EQ(block, Hex(v.cipher)) << v.key << " " << v.clear;
    BlowfishDecryptBlock(&key, block.data());
    EXPECT_EQ(block, Hex(v.clear)) << v.key << " " << v.clear;
  }
}

// Blowfish repeats a short key until its key schedule is filled, and this covers lengths that do
// not divide evenly into four-byte words. With three bytes, F0E1D2, the first word mixed in is
// F0E1D2F0.
TEST(Blowfish, VariableKeyLengthVectors) {
  BLOWFISH_KEY key;
  const std::vector<uint8_t> all = Hex(kVariableKey);
  for (int length = 1; length <= 24; ++length) {
    std::vector<uint8_t> block = Hex("FEDCBA9876543210");
    // The pointer always refers to all 24 bytes, so only the length argument tells the key setup
    // where to stop.
    BlowfishSetKey(&key, all.data(), length);
    BlowfishEncryptBlock(&key, block.data());
    EXPECT_EQ(block, Hex(kVariableKeyCipher[length - 1])) << "key length " << length;
  }
}

// 21 bytes are two blocks of eight and a tail of five. Blocks are enciphered independently,
// without chaining or padding, so the length never changes and a tail shorter than a block stays
// in clear text.
TEST(Blowfish, BufferCipherLeavesTheShortTail) {
  BLOWFISH_KEY key;
  const uint8_t k[] = {1, 2, 3, 4, 5};
  BlowfishSetKey(&key, k, 5);
  std::vector<uint8_t> data(21);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> expected = data;
  // The expected bytes come from the block function, which the published vectors check, applied at
  // offsets 0 and 8.
  BlowfishEncryptBlock(&key, expected.data());
  BlowfishEncryptBlock(&key, expected.data() + 8);
  BlowfishEncryptBuffer(&key, data.data(), data.size());
  EXPECT_EQ(data, expected);  // bytes 16 to 20 are as they were
  // Decryption has to split the buffer in the same way, leaving the same five bytes alone, or the
  // round trip would damage the tail.
  BlowfishDecryptBuffer(&key, data.data(), data.size());
  for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i], i);
}

}  // namespace

namespace {

// Digits of either case are accepted, two to a byte. Empty text counts as a refusal, just like
// null or malformed text, so a caller cannot end up with an accepted key of no bytes.
TEST(BlowfishKeyText, OneFormForEveryKeySetting) {
  const struct {
    const char* text;
    std::vector<uint8_t> key;  // empty: refused
  } cases[] = {
      {"4b72766e", {0x4b, 0x72, 0x76, 0x6e}},
      {"00FFaB", {0x00, 0xff, 0xab}},
      {"", {}},
      {"abc", {}},        // an odd number of digits
      {"4g", {}},         // not a digit
      {"4b 72", {}},      // no blanks
      {nullptr, {}},
  };
  for (const auto& c : cases) {
    // Starts out filled, so that a refusal has to empty it and an accepted key has to replace the
    // old bytes rather than add to them.
    std::vector<uint8_t> key{1, 2, 3};
    // An empty key in the table stands for refusal, so the expected return value is derived from
    // it.
    EXPECT_EQ(ParseHexKey(c.text, &key), !c.key.empty()) << (c.text ? c.text : "(null)");
    EXPECT_EQ(key, c.key) << (c.text ? c.text : "(null)");
  }
  std::vector<uint8_t> key;
  // The longest key accepted: 72 bytes, written as 144 digits.
  EXPECT_TRUE(ParseHexKey(std::string(2 * kBlowfishMaxKeyBytes, 'a').c_str(), &key));
  EXPECT_EQ(key.size(), kBlowfishMaxKeyBytes);
  EXPECT_FALSE(ParseHexKey(std::string(2 * kBlowfishMaxKeyBytes + 2, 'a').c_str(), &key));  // 73 bytes
  // The vector still held the 72 bytes of the call before, so being empty shows that a key which
  // is too long is neither cut to fit nor leaves the old one in place.
  EXPECT_TRUE(key.empty());
}

}  // namespace
