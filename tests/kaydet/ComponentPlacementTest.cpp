// Where Kaydet puts the vendor's component: the system folder and registry view that code of
// the control's bitness uses, on 64-bit and on 32-bit Windows.
#include <gtest/gtest.h>

#include <ostream>

#include "ComponentPlacement.h"

namespace kaydet {
namespace {

// One row: the two folder answers and the control's bitness go in, the folder and the view are
// expected back. The name also becomes part of the test's name, so it is limited to letters,
// digits and underscores.
struct Case {
    const char* name;
    std::wstring system, system32Bit;
    bool control64Bit;
    std::wstring folder;
    RegistryView view;
};

// A case prints as its name, not as a dump of its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ComponentPlacementTest : public ::testing::TestWithParam<Case> {};

TEST_P(ComponentPlacementTest, FolderAndRegistryViewOfTheControlsBitness) {
    const Case& c = GetParam();
    const ComponentPlacement placement = placeComponent(c.system, c.system32Bit, c.control64Bit);
    EXPECT_EQ(placement.folder, c.folder);
    EXPECT_EQ(placement.view, c.view);
}

// A 32-bit control gets the 32-bit folder, or the system folder when that answer is empty or
// blank. The 64-bit row has both folders filled in, to show that SysWOW64 is then passed over. The
// expected folders end in one separator, whether or not the input had one.
INSTANTIATE_TEST_SUITE_P(
    Windows, ComponentPlacementTest,
    ::testing::Values(
        Case{"Control32BitOnWindows64Bit", L"C:\\Windows\\system32", L"C:\\Windows\\SysWOW64",
             false, L"C:\\Windows\\SysWOW64\\", RegistryView::Bits32},
        Case{"Control32BitOnWindows32Bit", L"C:\\Windows\\system32", L"", false,
             L"C:\\Windows\\system32\\", RegistryView::Bits32},
        Case{"Control32BitBlankWow64Answer", L"C:\\Windows\\system32", L"   ", false,
             L"C:\\Windows\\system32\\", RegistryView::Bits32},
        Case{"Control64BitOnWindows64Bit", L"C:\\Windows\\system32", L"C:\\Windows\\SysWOW64", true,
             L"C:\\Windows\\system32\\", RegistryView::Bits64},
        Case{"FolderAlreadyEndingInSeparator", L"D:\\WIN\\System32\\", L"D:\\WIN\\SysWOW64\\",
             false, L"D:\\WIN\\SysWOW64\\", RegistryView::Bits32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Regsvr32Failure, ZeroIsSuccessAndEveryOtherCodeIsNamed) {
    EXPECT_EQ(regsvr32Failure(0), L"");
    // The code is looked for in decimal with its closing bracket, so 5 is not met by 50;
    // 0xC0000005 has to appear as 3221225477.
    for (unsigned long code : {1ul, 2ul, 3ul, 4ul, 5ul, 0xC0000005ul}) {
        const std::wstring text = regsvr32Failure(code);
        EXPECT_NE(text.find(L"(çıkış kodu " + std::to_wstring(code) + L")"), std::wstring::npos)
            << code;
    }
    EXPECT_NE(regsvr32Failure(5).find(L"DllRegisterServer"), std::wstring::npos);
}

}  // namespace
}  // namespace kaydet
