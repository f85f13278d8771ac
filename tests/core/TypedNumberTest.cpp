// A number typed into a whole-number cell is taken whole or refused, never cut.
#include <gtest/gtest.h>

#include "data/DataUnit.h"
#include "data/TypedNumber.h"
#include "support/Error.h"

namespace kestrova {
namespace {

// The limit comes from the column, not from the length of the text: 4294967295 is taken for
// KartNo, while the smaller 3400123456 is already refused for PersonelNo.
TEST(TypedNumber, TakenWholeOrRefusedWithTheLimit) {
    TDataModul data;
    const ColumnDef& kartNo = data.PersonelTable.column(data.PersonelTable.fieldIndex("KartNo"));
    const ColumnDef& gcTip = data.CihazTable.column(data.CihazTable.fieldIndex("GCTip"));
    const ColumnDef& personelNo =
        data.PersonelTable.column(data.PersonelTable.fieldIndex("PersonelNo"));
    EXPECT_EQ(typedNumber("2147483647", kartNo, "Kart No"), 2147483647);
    EXPECT_EQ(typedNumber("0002147483647", kartNo, "Kart No"), 2147483647);
    // A card number takes the whole unsigned range, given as its 32 bits.
    EXPECT_EQ(static_cast<std::uint32_t>(typedNumber("4294967295", kartNo, "Kart No")),
              4294967295u);
    // Without its sign 2147483648 is beyond a signed 32-bit number, so the sign has to count
    // before the limit is checked.
    EXPECT_EQ(typedNumber("-2147483648", personelNo, "Kart No"), INT32_MIN);
    // Gives the refusal's message, or an empty text when the number was taken. An empty text fails
    // the checks below as well, since find then returns npos.
    const auto refusal = [&](const char* text, const ColumnDef& column) {
        try {
            typedNumber(text, column, "Kart No");
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(refusal("3400123456", personelNo),
              "3400123456 sayısı 'Kart No' için çok büyük: en büyük sayı 2147483647. Sayı "
              "kaydedilmedi.");
    EXPECT_EQ(refusal("4294967296", kartNo),
              "4294967296 sayısı 'Kart No' için çok büyük: en büyük sayı 4294967295. Sayı "
              "kaydedilmedi.");
    // In 32 bits -1 is the same as the valid card number 4294967295, so it must be refused and not
    // wrapped.
    EXPECT_NE(refusal("-1", kartNo).find("en küçük sayı 0"), std::string::npos);
    // More than 64 bits can hold: an overflow while reading digits must still end in the limit's
    // message.
    EXPECT_NE(refusal("99999999999999999999999", kartNo).find("en büyük sayı 4294967295"),
              std::string::npos);
    EXPECT_NE(refusal("-2147483649", personelNo).find("en küçük sayı -2147483648"),
              std::string::npos);
    EXPECT_NE(refusal("40000", gcTip).find("en büyük sayı 32767"), std::string::npos);
    EXPECT_NE(refusal("12a", kartNo).find("bir sayı değil"), std::string::npos);
    // A password is never repeated in a message.
    try {
        typedNumber("98765432109", personelNo, "Şifre", false);
        ADD_FAILURE();
    } catch (const Error& e) {
        // Looks for the first five digits only, so a message with a shortened password fails too.
        EXPECT_EQ(std::string(e.what()).find("98765"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("en büyük sayı 2147483647"), std::string::npos);
    }
}

}  // namespace
}  // namespace kestrova
