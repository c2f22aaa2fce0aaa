/*
 * Checks the exception classes through their common base: the text each one builds, how it fits a
 * small buffer, that it owns its strings and that it can be caught as the base. GetDescription
 * writes into a buffer of the caller and returns that same pointer. Describe wraps this call for
 * the tests that want the whole text, while the buffer test calls it directly with a short length.
 */
#include "shared_kernel/exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Describe(const CAbstractException& e) {
  char buffer[256];
  // The returned pointer leads into the local buffer, so the text is copied into the std::string
  // result before the buffer goes.
  return e.GetDescription(buffer, sizeof buffer);
}

TEST(ExceptionTest, DescriptionsOfEveryClass) {
  struct Case {
    const char* name;
    // Filled while the temporary exception in the initialiser still lives; the string then keeps
    // its own copy for the loop.
    std::string description;
    const char* expected;
  };
  const Case cases[] = {
      {"abstract", Describe(CAbstractException()), "<No description available>"},
      {"memory, size unknown", Describe(CMemoryAllocException(0)), "Memory allocation failed."},
      {"memory, negative size", Describe(CMemoryAllocException(-3)), "Memory allocation failed."},
      {"memory, size 64", Describe(CMemoryAllocException(64)), "Attempt to allocate object size 64 failed."},
      {"file, kind and reason", Describe(CGenericFileException("a.bmp", "bitmap", "reading", "truncated")),
       "Error reading bitmap file \"a.bmp\": truncated"},
      {"file, reason only", Describe(CGenericFileException("a.bmp", nullptr, "reading", "truncated")),
       "Error reading file \"a.bmp\": truncated"},
      {"file, kind only", Describe(CGenericFileException("a.bmp", "bitmap", "attempting to open", nullptr)),
       "Error attempting to open bitmap file \"a.bmp\""},
      {"file, neither", Describe(CGenericFileException("a.bmp", nullptr, "writing", nullptr)),
       "Error writing file \"a.bmp\""},
      {"open", Describe(CFileOpenException("x.gif", "image", "no such file")),
       "Error attempting to open image file \"x.gif\": no such file"},
      {"resource without kind", Describe(CResourceNotFoundException("ARROW", nullptr)),
       "Cannot find resource \"ARROW\""},
      {"resource with kind", Describe(CResourceNotFoundException("ARROW", "cursor")),
       "Cannot find cursor resource \"ARROW\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.description, c.expected) << c.name;
}

TEST(ExceptionTest, DescriptionStaysInsideTheCallersBuffer) {
  const CGenericFileException file("a_rather_long_file_name.bmp", "bitmap", "attempting to open", "gone");
  const CAbstractException plain;
  const CResourceNotFoundException resource("ARROW", "cursor");
  for (const CAbstractException* e : {static_cast<const CAbstractException*>(&file), &plain,
                                      static_cast<const CAbstractException*>(&resource)}) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // Only 10 of the 16 bytes are offered, so the file text is cut to "Error att" plus its
    // terminator, and bytes 10 to 15 must keep their '#'.
    const char* answer = e->GetDescription(buffer, 10);
    EXPECT_EQ(answer, buffer);
    EXPECT_EQ(std::strlen(buffer), 9u);  // cut and closed within the 10 bytes given
    for (size_t i = 10; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i << " written";
  }
  char untouched[4] = {'#', '#', '#', '#'};
  // With length 0 there is no room even for a terminator, so nothing may be written.
  plain.GetDescription(untouched, 0);
  EXPECT_EQ(untouched[0], '#');
}

TEST(ExceptionTest, CopiesOwnTheirTexts) {
  char file[] = "one.bmp";
  char kind[] = "bitmap";
  CFileOpenException original(file, kind, nullptr);
  std::strcpy(file, "two.bmp");  // the exception keeps its own copy
  std::strcpy(kind, "sound");
  CFileOpenException copy = original;
  EXPECT_EQ(Describe(copy), "Error attempting to open bitmap file \"one.bmp\"");
  EXPECT_EQ(copy.GetReason(), nullptr);
  // Compares addresses, not text: the copy must hold a buffer of its own.
  EXPECT_NE(copy.GetKind(), original.GetKind());
}

TEST(ExceptionTest, ThrownByValueAndCaughtAsTheBase) {
  try {
    throw CResourceNotFoundException("ARROW", "cursor");
  } catch (const CAbstractException& e) {
    EXPECT_EQ(Describe(e), "Cannot find cursor resource \"ARROW\"");
  }
}

}  // namespace
