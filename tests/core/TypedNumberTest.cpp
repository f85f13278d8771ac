// A number typed into a whole-number cell is taken whole or refused, never cut.
#include <gtest/gtest.h>

#include "data/DataUnit.h"
#include "data/TypedNumber.h"
#include "support/Error.h"

namespace kestrova {
namespace {

TEST(TypedNumber, TakenWholeOrRefusedWithTheLimit) {
    TDataModul data;
    const ColumnDef& kartNo = data.PersonelTable.column(data.PersonelTable.fieldIndex("KartNo"));
    const ColumnDef& gcTip = data.CihazTable.column(data.CihazTable.fieldIndex("GCTip"));
    EXPECT_EQ(typedNumber("2147483647", kartNo, "Kart No"), 2147483647);
    EXPECT_EQ(typedNumber("0002147483647", kartNo, "Kart No"), 2147483647);
    EXPECT_EQ(typedNumber("-2147483648", kartNo, "Kart No"), INT32_MIN);
    const auto refusal = [&](const char* text, const ColumnDef& column) {
        try {
            typedNumber(text, column, "Kart No");
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(refusal("3400123456", kartNo),
              "3400123456 sayısı 'Kart No' için çok büyük: en büyük sayı 2147483647. Sayı "
              "kaydedilmedi.");
    EXPECT_NE(refusal("99999999999999999999999", kartNo).find("en büyük sayı 2147483647"),
              std::string::npos);
    EXPECT_NE(refusal("-2147483649", kartNo).find("en küçük sayı -2147483648"), std::string::npos);
    EXPECT_NE(refusal("40000", gcTip).find("en büyük sayı 32767"), std::string::npos);
    EXPECT_NE(refusal("12a", kartNo).find("bir sayı değil"), std::string::npos);
    // A password is never repeated in a message.
    try {
        typedNumber("98765432109", kartNo, "Şifre", false);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).find("98765"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("en büyük sayı 2147483647"), std::string::npos);
    }
}

}  // namespace
}  // namespace kestrova
