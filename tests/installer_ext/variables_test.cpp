#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "installer_variables.h"
#include "low_memory.h"

namespace tamsel_test {
namespace {

using tamsel::InstallerVariables;

constexpr uint32_t kNameWidth = 40;
constexpr uint32_t kValueWidth = 64;
constexpr int kCapacity = 4;
constexpr char kGuard = '#';

// A table of kCapacity slots with guard bytes after the last slot of each
// kind, in low memory as the installation program lays it out.
class VariableTable : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_ = LowMemory(4096);
    ASSERT_NE(memory_, nullptr);
    ASSERT_EQ(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(memory_)) >> 32, 0u);
    Reset();
  }

  // An empty table with its guards, for each case of a test.
  void Reset() {
    names_ = memory_;
    values_ = memory_ + 1024;
    memset(memory_, kGuard, 4096);
    memset(names_, 0, kNameWidth * kCapacity);
    memset(values_, 0, kValueWidth * kCapacity);
    table_ = {};
    memset(table_.reserved, 0x5A, sizeof table_.reserved);
    table_.capacity = kCapacity;
    table_.name_width = kNameWidth;
    table_.value_width = kValueWidth;
    table_.names = Address(names_);
    table_.values = Address(values_);
  }

  void Put(const char* slot_name, const char* value) {
    strcpy(names_ + table_.count * kNameWidth, slot_name);
    strcpy(values_ + table_.count * kValueWidth, value);
    ++table_.count;
  }
  std::string Name(int i) const { return names_ + i * kNameWidth; }
  std::string Value(int i) const { return values_ + i * kValueWidth; }
  std::string Get(const char* name) const {
    char buffer[tamsel::kPathBuffer];
    memset(buffer, 'x', sizeof buffer);
    tamsel::GetVariable(buffer, sizeof buffer, name, &table_);
    return buffer;
  }
  bool GuardsIntact() const {
    for (uint32_t i = kNameWidth * kCapacity; i < 1024; ++i)
      if (names_[i] != kGuard) return false;
    for (uint32_t i = kValueWidth * kCapacity; i < 2048; ++i)
      if (values_[i] != kGuard) return false;
    return true;
  }

  char* memory_ = nullptr;
  char* names_ = nullptr;
  char* values_ = nullptr;
  InstallerVariables table_;
};

TEST_F(VariableTable, LookupIgnoresTheCaseOfLetters) {
  Put("%SRCDIR%", "D:\\");
  Put("%MAINDIR%", "C:\\Velmora");
  EXPECT_EQ(Get("MainDir"), "C:\\Velmora");
  EXPECT_EQ(Get("maindir"), "C:\\Velmora");
  EXPECT_EQ(Get("ShortDir"), "");
  EXPECT_EQ(Get("Main"), "");  // a prefix of a name is not the name
}

TEST_F(VariableTable, FoldsOnlyTheLettersAToZ) {
  Put("%\xC4RGER%", "umlaut");  // A-umlaut in the ANSI code page
  Put("%[DIR]%", "brackets");
  Put("%@ZA%", "edges");
  EXPECT_EQ(Get("\xC4rger"), "umlaut");
  EXPECT_EQ(Get("\xE4rger"), "");  // its lower case form is another letter here
  EXPECT_EQ(Get("{dir}"), "");     // '[' and '{' differ by the same bit as 'A' and 'a'
  // The first and last letters fold; '@' just before them does not.
  EXPECT_EQ(Get("@za"), "edges");
  EXPECT_EQ(Get("`za"), "");
}

TEST_F(VariableTable, ReplacesAnExistingValueInPlace) {
  Put("%MainDir%", "C:\\Velmora");
  Put("%SHORTDIR%", "old");
  Put("%Other%", "x");
  EXPECT_TRUE(tamsel::SetVariable("C:\\VELMORA", "ShortDir", &table_));
  EXPECT_EQ(table_.count, 3u);
  EXPECT_EQ(Value(1), "C:\\VELMORA");
  EXPECT_EQ(Name(1), "%SHORTDIR%");
  EXPECT_TRUE(GuardsIntact());
}

TEST_F(VariableTable, AddsANewVariableAtTheEnd) {
  Put("%MainDir%", "C:\\Velmora");
  table_.count |= 0x30000;  // the high half is the installation program's
  EXPECT_TRUE(tamsel::SetVariable("C:\\VELMORA", "ShortDir", &table_));
  EXPECT_EQ(table_.count, 0x30002u);
  EXPECT_EQ(Name(1), "%ShortDir%");
  EXPECT_EQ(Value(1), "C:\\VELMORA");
  EXPECT_TRUE(GuardsIntact());
}

TEST_F(VariableTable, FullTableStoresNothing) {
  const struct {
    const char* what;
    uint32_t capacity;
    int used;
    bool added;
  } cases[] = {
      {"every slot used", kCapacity, kCapacity, false},
      // Only the low 16 bits are the number of slots.
      {"a capacity with its high half set", 0x10000 | kCapacity, kCapacity, false},
      {"the last slot free", kCapacity, kCapacity - 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    table_.capacity = c.capacity;
    for (int i = 0; i < c.used; ++i) Put(("%V" + std::to_string(i) + "%").c_str(), "v");
    EXPECT_EQ(Get(("V" + std::to_string(c.used - 1)).c_str()), "v") << "the last slot is read";
    EXPECT_EQ(tamsel::SetVariable("x", "ShortDir", &table_), c.added);
    EXPECT_EQ(table_.count, static_cast<uint32_t>(c.used + (c.added ? 1 : 0)));
    if (c.added) {
      EXPECT_EQ(Name(c.used), "%ShortDir%");
      EXPECT_EQ(Value(c.used), "x");
    }
    EXPECT_TRUE(GuardsIntact());
  }
}

TEST_F(VariableTable, NothingIsWrittenPastASlot) {
  Put("%ShortDir%", "old");
  const std::string too_long(kValueWidth, 'v');  // one byte too many with its terminator
  EXPECT_FALSE(tamsel::SetVariable(too_long.c_str(), "ShortDir", &table_));
  EXPECT_EQ(Value(0), "old");
  EXPECT_FALSE(tamsel::SetVariable(too_long.c_str(), "NewOne", &table_));
  EXPECT_EQ(table_.count, 1u);  // not added either

  const std::string fits(kValueWidth - 1, 'v');
  EXPECT_TRUE(tamsel::SetVariable(fits.c_str(), "ShortDir", &table_));
  EXPECT_EQ(Value(0), fits);
  EXPECT_TRUE(GuardsIntact());
}

TEST_F(VariableTable, NamesOfMoreThan29CharactersAreNeverFoundOrAdded) {
  const std::string name29(29, 'n'), name30(30, 'n');
  Put(("%" + name30 + "%").c_str(), "thirty");
  EXPECT_EQ(Get(name30.c_str()), "");
  EXPECT_FALSE(tamsel::SetVariable("v", name30.c_str(), &table_));
  EXPECT_EQ(table_.count, 1u);
  EXPECT_TRUE(tamsel::SetVariable("v", name29.c_str(), &table_));
  EXPECT_EQ(Name(1), "%" + name29 + "%");
}

TEST_F(VariableTable, NameSlotNarrowerThanTheKeyIsNotWritten) {
  // "%ShortDir%" takes 11 bytes with its terminator.
  for (const uint32_t width : {8u, 10u, 11u}) {
    SCOPED_TRACE(width);
    Reset();
    table_.name_width = width;
    names_[width] = kGuard;  // the first byte of the second slot
    const bool fits = width >= 11;
    EXPECT_EQ(tamsel::SetVariable("v", "ShortDir", &table_), fits);
    EXPECT_EQ(table_.count, fits ? 1u : 0u);
    EXPECT_EQ(Name(0).substr(0, width), fits ? "%ShortDir%" : "");
    EXPECT_EQ(names_[width], kGuard);
  }
}

TEST_F(VariableTable, ValueTooLongForTheBufferReadsEmpty) {
  // The buffer holds 272 bytes with the terminator.
  const struct {
    size_t length;
    bool taken;
  } cases[] = {{271, true}, {272, false}, {300, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Reset();
    table_.value_width = 400;
    values_ = memory_ + 2048;
    table_.values = Address(values_);
    table_.capacity = 1;
    const std::string value(c.length, 'd');
    Put("%MainDir%", value.c_str());
    EXPECT_EQ(Get("MainDir"), c.taken ? value : "");
  }
}

TEST_F(VariableTable, ValueSlotWithoutTerminatorReadsEmpty) {
  // A value that fills its slot has its terminator in the slot's last byte.
  for (const uint32_t filled : {kValueWidth - 1, kValueWidth}) {
    SCOPED_TRACE(filled);
    Reset();
    Put("%MainDir%", "");
    memset(values_, 'v', filled);
    EXPECT_EQ(Get("MainDir"), filled < kValueWidth ? std::string(filled, 'v') : "");
  }
}

TEST_F(VariableTable, BrokenTablesAreNeitherReadNorWritten) {
  Put("%MainDir%", "C:\\Velmora");
  const struct {
    const char* what;
    void (*spoil)(InstallerVariables*);
  } cases[] = {
      {"count above capacity", [](InstallerVariables* t) { t->count = kCapacity + 1; }},
      // Found by fuzzing: a new slot was written before slot 0.
      {"negative count", [](InstallerVariables* t) { t->count = 0xFFFF; }},
      {"negative capacity", [](InstallerVariables* t) { t->capacity = 0x8000; t->count = 0xFFFE; }},
      {"zero name width", [](InstallerVariables* t) { t->name_width = 0; }},
      {"zero value width", [](InstallerVariables* t) { t->value_width = 0; }},
      {"no name slots", [](InstallerVariables* t) { t->names = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallerVariables spoilt = table_;
    c.spoil(&spoilt);
    const InstallerVariables before = spoilt;
    char buffer[tamsel::kPathBuffer] = "x";
    tamsel::GetVariable(buffer, sizeof buffer, "MainDir", &spoilt);
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(tamsel::SetVariable("v", "ShortDir", &spoilt));
    EXPECT_EQ(memcmp(&before, &spoilt, sizeof before), 0);
    EXPECT_EQ(Value(0), "C:\\Velmora");
    EXPECT_EQ(Name(1), "");
  }
  tamsel::GetShortPathOf(nullptr);  // must not crash
  char buffer[8] = "x";
  tamsel::GetVariable(buffer, sizeof buffer, "MainDir", nullptr);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
}  // namespace tamsel_test
