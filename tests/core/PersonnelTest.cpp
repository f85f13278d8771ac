/*
 * Checks the personnel commands: template files, the selection rules, and copying enrolments from
 * a terminal or sending them to one. A copy test usually fills RecordingDevice with users, lists
 * them into PersonelTampon, and then lets the copy read the ticked rows into Parmak files,
 * PersonelTable and Personel.PDT. A send goes the other way, from ticked PersonelTable rows and
 * their Parmak files to WriteEnrollment calls. Every fixture test gets its own folder, tables,
 * device and ScriptedUi, and compares files, messages and call order exactly. The last test runs
 * both directions against SimulatedDevice, so that what one command stores is what the other
 * reads.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "FaultyFileSystem.h"
#include "RecordingDevice.h"
#include "ScriptedUi.h"
#include "TestFolder.h"
#include "data/TableFile.h"
#include "device/SimulatedDevice.h"
#include "personnel/PersonnelCommands.h"
#include "personnel/PersonnelEdits.h"
#include "personnel/Selection.h"
#include "personnel/TemplateFile.h"
#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/Files.h"

namespace kestrova {
namespace {

using test::RecordingDevice;
using test::ScriptedUi;
using test::TestFolder;
using Calls = std::vector<std::string>;

// Fills all values with a repeatable pattern from -256 to 255 that differs per seed, so a template
// stored under the wrong person or finger shows up. With seed 1 the first two values are 1 - 256 =
// -255 and 38 - 256 = -218.
TemplateArray sampleTemplate(int seed) {
    TemplateArray t{};
    for (int i = 0; i < kTemplateLength; ++i) t[i] = (i * 37 + seed) % 512 - 256;
    return t;
}

// The path is built from the person and the backup number without padding, and a negative person
// keeps its sign, which gives the double dash in Parmak--3-2.Piz.
TEST(TemplateFile, FormatToTheByte) {
    TestFolder folder;
    ProgramContext context(folder.path());
    EXPECT_EQ(templateFilePath(context, 15, 0), folder.file("Data/Parmak-15-0.Piz"));
    EXPECT_EQ(templateFilePath(context, 15, 10), folder.file("Data/Parmak-15-10.Piz"));
    EXPECT_EQ(templateFilePath(context, -3, 2), folder.file("Data/Parmak--3-2.Piz"));
    TemplateArray t{};
    t[0] = -7;
    t[1] = 120;
    const std::string text = templateFileText(t);
    // Twelve characters cover exactly three lines: 4 for -7, 5 for 120 and 3 for 0, each with its
    // CR LF.
    EXPECT_EQ(text.substr(0, 12), "-7\r\n120\r\n0\r\n");
    // One line per value, zeros included, and the last value also ends with CR LF; so the count of
    // line feeds equals the template length, 354.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 354);
    EXPECT_EQ(text.substr(text.size() - 3), "0\r\n");
    EXPECT_EQ(parseTemplateText(text), t);
}

// Parsing never rejects a text: a line that is not a whole number gives 0 but still takes its
// place, so the values after it keep their index.
TEST(TemplateFile, ReadingRule) {
    struct Case {
        std::string text;
        std::vector<std::int32_t> first;  // expected first values; the rest are 0
    };
    std::string long355;
    for (int i = 1; i <= 355; ++i) long355 += std::to_string(i) + "\n";
    // CR LF, a lone LF and a lone CR each end one line. In the second text the blank line and abc
    // become the zeros at index 1 and 2, so -2 stays at index 3. In the third, a leading space and
    // a plus sign are accepted, 1x gives 0, and the last line counts without a line end.
    for (const Case& c : std::vector<Case>{{"5\r\n6\r\n", {5, 6, 0}},
                                           {"5\n\nabc\n-2\r7\r\n", {5, 0, 0, -2, 7}},
                                           {" 12\n1x\n+3", {12, 0, 3}},
                                           {"", {0}}}) {
        const TemplateArray t = parseTemplateText(c.text);
        for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(t[i], c.first[i]) << c.text;
        // None of these texts reaches the last index, so it must have been filled with 0.
        EXPECT_EQ(t[353], 0);
    }
    const TemplateArray t = parseTemplateText(long355);
    EXPECT_EQ(t[353], 354);  // the 355th line is ignored
}

TEST(Selection, RulesKeepTheCurrentRow) {
    TDataModul data;
    MemTable& t = data.PersonelTable;
    t.open();
    applySelection(t, SelectionRule::TumunuSec);  // empty: nothing, no current row
    EXPECT_EQ(t.currentRow(), -1);
    // The numbers are v + 10, so the rows are 10, 11, 12 and 9 with Secim 0, 1, 2 and -1. The last
    // two are neither plain ticked nor plain unticked.
    for (int v : {0, 1, 2, -1}) {
        t.append();
        t.setInteger("PersonelNo", v + 10);
        t.setInteger("Secim", v);
        t.post();
    }
    t.append();  // a blank Secim reads 0
    t.setInteger("PersonelNo", 99);
    t.post();
    t.locate("PersonelNo", 11);
    // Inverting walks the whole table, so the current row has to be put back on 11 afterwards.
    applySelection(t, SelectionRule::DigerleriniSec);
    EXPECT_EQ(t.asInteger("PersonelNo"), 11);
    std::vector<int> values;
    for (t.first(); !t.eof(); t.next()) values.push_back(t.asInteger("Secim"));
    // In row order 0 becomes 1, 1 becomes 0, 2 becomes 1, -1 becomes 0 and the blank becomes 1:
    // after an inversion only 0 and 1 are left.
    EXPECT_EQ(values, (std::vector<int>{1, 0, 1, 0, 1}));
    applySelection(t, SelectionRule::TumunuKaldir);
    for (t.first(); !t.eof(); t.next()) EXPECT_EQ(t.asInteger("Secim"), 0);
}

// Fixture for the commands. Only PersonelTable is opened here; PersonelTampon is left to
// listUsersOnDevice, so a test has to list before it touches tampon() or copies.
class PersonnelCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // Writing a file into Data makes the folder exist before a command stores anything there.
        folder.write("Data/.keep", "");
        personel().open();
    }
    MemTable& personel() { return context.DataModul.PersonelTable; }
    MemTable& tampon() { return context.DataModul.PersonelTampon; }
    // Appends one posted row. Yetki and IzinDurum stay blank, which is why a row that no command
    // has touched shows empty fields in Personel.PDT and is sent with privilege 0.
    void addPerson(int no, int kart, int secim, int sifre = 0) {
        personel().append();
        personel().setInteger("PersonelNo", no);
        personel().setInteger("KartNo", kart);
        personel().setInteger("Secim", secim);
        personel().setInteger("Sifre", sifre);
        personel().post();
    }

    // The order matters: members are built in the order they are declared, and context takes its
    // path from folder.
    TestFolder folder;
    ProgramContext context{folder.path()};
    RecordingDevice device;
    ScriptedUi ui;
};

// An empty terminal must give an empty list, not an error. With users present there is one row per
// person and backup number, so person 15 with three enrolments fills three rows.
TEST_F(PersonnelCommands, ListingGivesOneTickedRowPerEnrolment) {
    listUsersOnDevice(device, 3, tampon(), ui);
    EXPECT_EQ(tampon().rowCount(), 0);
    // The entries hold person, machine number, backup number, privilege and the value that a copy
    // stores as IzinDurum.
    device.users = {{15, 3, 0, 1, 1}, {15, 3, 1, 1, 1}, {15, 3, 2, 1, 1}, {20, 3, 0, 0, 0}};
    // Drops the calls of the first listing, so that front() and back() below belong to the second
    // one: the terminal is locked first and released last.
    device.calls.clear();
    listUsersOnDevice(device, 3, tampon(), ui);
    EXPECT_EQ(device.calls.front(), "EnableDevice(3,0)");
    EXPECT_EQ(device.calls.back(), "EnableDevice(3,1)");
    ASSERT_EQ(tampon().rowCount(), 4);
    // Rows count from 0, so this is the third one, person 15 with backup 2.
    tampon().moveTo(2);
    EXPECT_EQ(tampon().asInteger("PersonelNo"), 15);
    EXPECT_EQ(tampon().asInteger("BackupInt"), 2);
    EXPECT_EQ(tampon().asInteger("Secim"), 1);
    EXPECT_EQ(tampon().asInteger("KartNo"), 0);
    EXPECT_EQ(tampon().asInteger("Yetki"), 1);
    // The listing does not read passwords, so Sifre stays blank here rather than 0; KartNo, in
    // contrast, is 0.
    EXPECT_TRUE(tampon().isEmpty("Sifre"));
}

// Person 15 is in the table twice on purpose: the copy writes to the first match, 777, and must
// leave 888 alone.
TEST_F(PersonnelCommands, CopyUpdatesTheFirstRowAppendsNewOnesAndWritesTemplates) {
    addPerson(15, 777, 0, 1);
    addPerson(15, 888, 0, 2);
    device.users = {{15, 3, 0, 2, 1}, {15, 3, 1, 2, 1}, {30, 3, 10, 0, 0}, {40, 3, 0, 0, 1}};
    device.templates[{15, 0}] = sampleTemplate(1);
    device.templates[{15, 1}] = sampleTemplate(2);
    device.templates[{30, 10}] = sampleTemplate(3);
    device.passwords[{15, 0}] = 4321;
    device.passwords[{15, 1}] = 4321;
    listUsersOnDevice(device, 3, tampon(), ui);
    tampon().locate("PersonelNo", 40);
    tampon().edit();
    tampon().setInteger("Secim", 0);  // unticked: not copied
    tampon().post();

    ui.answers = {true};  // the terminal's empty card number replaces the PC's 777
    const CopyOutcome outcome = copyUsersFromDevice(context, device, 3, ui);
    // Counts enrolments, not persons: 15/0, 15/1 and 30/10 make 3, while the message speaks of 2
    // persons.
    EXPECT_EQ(outcome.copied, 3);
    EXPECT_EQ(folder.read("Data/Parmak-15-1.Piz"), templateFileText(sampleTemplate(2)));
    EXPECT_EQ(folder.read("Data/Parmak-30-10.Piz"), templateFileText(sampleTemplate(3)));
    EXPECT_FALSE(folder.exists("Data/Parmak-40-0.Piz"));
    // Yetki 2 must come from the listed row, because RecordingDevice answers each ReadEnrollment
    // with privilege 0; 4321 comes from the read itself. Copied rows end up ticked. The second row
    // of 15 keeps its password 2, its blank fields and its Secim 0.
    EXPECT_EQ(folder.read("Data/Personel.PDT"),
              "PersonelNo\tKartNo\tYetki\tSifre\tIzinDurum\tSecim\r\n"
              "15\t0\t2\t4321\t1\t1\r\n"
              "15\t888\t\t2\t\t0\r\n"
              "30\t0\t0\t0\t0\t1\r\n");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0],
              "2 kişinin 3 parmak izi kaydı cihazdan bilgisayara kopyalandı.\r1 kişinin kart "
              "numarası ya da şifresi cihazdaki gibi boşaltıldı.");
}

// A terminal without card numbers and passwords: the copy asks once before emptying the PC's,
// "Hayır" by default, which keeps them; the rest is copied and the message says so.
TEST_F(PersonnelCommands, CopyKeepsThePcsCardNumbersAndPasswordsByDefault) {
    addPerson(101, 5001, 0, 1234);
    addPerson(102, 0, 0, 0);
    // No passwords are scripted, so each read returns 0. Only 101 has something to lose; 102
    // already holds 0 and 0, so the question must count one person, not two.
    device.users = {{101, 3, 0, 0, 1}, {101, 3, 1, 0, 1}, {102, 3, 0, 0, 1}};
    listUsersOnDevice(device, 3, tampon(), ui);
    copyUsersFromDevice(context, device, 3, ui);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0].find("UYARI|1 kişinin bilgisayardaki kart numarası ya da şifresi"),
              0u)
        << ui.questions[0];
    // ScriptedUi puts the default answer last in the recorded question. It has to be the one that
    // keeps the PC's values, since no answer is scripted here.
    EXPECT_TRUE(ui.questions[0].ends_with("|Hayır"));
    EXPECT_EQ(folder.read("Data/Personel.PDT"),
              "PersonelNo\tKartNo\tYetki\tSifre\tIzinDurum\tSecim\r\n"
              "101\t5001\t0\t1234\t1\t1\r\n"
              "102\t0\t0\t0\t1\t1\r\n");
    EXPECT_EQ(ui.messages, std::vector<std::string>{
                               "2 kişinin 3 parmak izi kaydı cihazdan bilgisayara kopyalandı.\r1 "
                               "kişinin bilgisayardaki kart numarası ve şifresi korundu."});
}

// A person new to the PC gets Kart No 0 and Şifre 0 whether or not the question was asked and
// whatever the answer.
TEST_F(PersonnelCommands, ANewPersonGetsTheSameValuesWhateverTheQuestion) {
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        // Empties the table that the previous pass filled. Otherwise 103 would already be known in
        // the second pass, and its values would prove nothing.
        personel().deleteAllRows();
        if (asked) addPerson(101, 5001, 0, 1234);  // the question is asked about 101
        device.users = {{101, 3, 0, 0, 1}, {103, 3, 0, 0, 1}};
        listUsersOnDevice(device, 3, tampon(), ui);
        copyUsersFromDevice(context, device, 3, ui);  // "Hayır" when asked
        ASSERT_TRUE(personel().locate("PersonelNo", 103));
        EXPECT_FALSE(personel().isEmpty("KartNo"));
        EXPECT_FALSE(personel().isEmpty("Sifre"));
        EXPECT_EQ(personel().asInteger("KartNo"), 0);
        EXPECT_EQ(personel().asInteger("Sifre"), 0);
    }
}

// Changes since the last save are known, and throwing them away gives the file's rows back.
TEST_F(PersonnelCommands, UnsavedChangesAreKnownAndCanBeThrownAway) {
    addPerson(15, 4455, 0);
    // Saving sets the point that unsavedChanges compares with and writes the file that the discard
    // reads back.
    savePersonnel(context, ui);
    EXPECT_FALSE(personel().unsavedChanges());
    personel().edit();
    personel().setInteger("KartNo", 7);
    EXPECT_TRUE(personel().unsavedChanges());  // typed, not posted
    personel().post();
    startNewPerson(personel());
    personel().setInteger("PersonelNo", 16);
    // The row being entered is passed along with the number to test: 15 is taken by the first row
    // and is refused, 17 is free.
    EXPECT_THROW(requireUniquePersonelNo(personel(), personel().currentRow(), 15), Error);
    EXPECT_NO_THROW(requireUniquePersonelNo(personel(), personel().currentRow(), 17));
    // Both kinds of change have to go: the posted KartNo 7 and the new row 16, which was never
    // posted.
    discardPersonnelChanges(context);
    EXPECT_FALSE(personel().unsavedChanges());
    ASSERT_EQ(personel().rowCount(), 1);
    personel().first();
    EXPECT_EQ(personel().asInteger("KartNo"), 4455);
    // A deletion counts as a change too, although no row is left that could be marked.
    personel().deleteRow();
    EXPECT_TRUE(personel().unsavedChanges());
}

TEST_F(PersonnelCommands, AFailedReadStoresNothingForThatEnrolmentAndSaysSo) {
    addPerson(15, 5, 0, 99);
    device.users = {{15, 3, 0, 1, 1}, {16, 3, 0, 1, 1}};
    device.templates[{16, 0}] = sampleTemplate(4);
    // Only the read of 15/0 is refused. The read of 16 must go on as usual, so one bad enrolment
    // does not end the copy.
    device.enrollResult[{15, 0}] = false;
    listUsersOnDevice(device, 3, tampon(), ui);
    copyUsersFromDevice(context, device, 3, ui);
    EXPECT_FALSE(folder.exists("Data/Parmak-15-0.Piz"));
    EXPECT_EQ(folder.read("Data/Parmak-16-0.Piz"), templateFileText(sampleTemplate(4)));
    personel().locate("PersonelNo", 15);
    // Had the refused read been stored, 99 and 5 would have been replaced by the terminal's zeros
    // or led to a question.
    EXPECT_EQ(personel().asInteger("Sifre"), 99);
    EXPECT_EQ(personel().asInteger("KartNo"), 5);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("15 (parmak 0)"), std::string::npos);
}

TEST_F(PersonnelCommands, AnErrorDuringTheCopyReleasesTheTerminalAndSavesNothing) {
    device.users = {{15, 3, 0, 1, 1}};
    listUsersOnDevice(device, 3, tampon(), ui);
    // Turns the path of the template file into a folder, so the copy reads the enrolment without
    // trouble and fails only when it writes.
    folder.write("Data/Parmak-15-0.Piz/x", "a folder where the file should go");
    // The listing also ended with EnableDevice(3,1). Without this the check below could pass on
    // that old call.
    device.calls.clear();
    EXPECT_THROW(copyUsersFromDevice(context, device, 3, ui), Error);
    EXPECT_EQ(device.calls.back(), "EnableDevice(3,1)");
    EXPECT_FALSE(folder.exists("Data/Personel.PDT"));
    // Rows are changed only after the template files are written, so person 15 must not appear in
    // the table.
    EXPECT_EQ(personel().rowCount(), 0);
}

// "İptal" during a copy: what was read before stays copied, the list is saved with it, and the
// terminal is released; the end message says how far it got.
TEST_F(PersonnelCommands, ACancelledCopyKeepsWhatWasReadAndReleasesTheTerminal) {
    for (int person = 1; person <= 5; ++person) {
        device.users.push_back({person, 3, 0, 0, 1});
        device.templates[{person, 0}] = sampleTemplate(person);
    }
    listUsersOnDevice(device, 3, tampon(), ui);
    device.calls.clear();
    ui.cancelAfter = 2;  // two enrolments read, then "İptal"
    const CopyOutcome outcome = copyUsersFromDevice(context, device, 3, ui);
    EXPECT_EQ(outcome.copied, 2);
    // Counts the enrolments handled before the stop, out of the 5 listed; the message gives the
    // same two numbers.
    EXPECT_EQ(outcome.cancelledAt, 2);
    EXPECT_TRUE(folder.exists("Data/Parmak-2-0.Piz"));
    EXPECT_FALSE(folder.exists("Data/Parmak-3-0.Piz"));
    EXPECT_EQ(folder.read("Data/Personel.PDT"),
              "PersonelNo\tKartNo\tYetki\tSifre\tIzinDurum\tSecim\r\n"
              "1\t0\t0\t0\t1\t1\r\n2\t0\t0\t0\t1\t1\r\n");
    EXPECT_EQ(device.calls.back(), "EnableDevice(3,1)");
    EXPECT_EQ(ui.progressEnded, 3);  // the listing, the reading and the writing
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("5 kayıttan 2 tanesi işlendi"), std::string::npos)
        << ui.messages[0];
}

// A fault in the middle of the template batch: every file old or absent, never torn, and the
// rows as they were.
TEST_F(PersonnelCommands, AFaultInTheTemplateBatchChangesNoRowAndNoFile) {
    addPerson(1, 11, 0, 7);
    // Person 1 already has a file and 2 to 4 have none, so one batch covers both results: old
    // content kept and no file created.
    folder.write("Data/Parmak-1-0.Piz", "old");
    for (int person = 1; person <= 4; ++person) {
        device.users.push_back({person, 3, 0, 0, 1});
        device.templates[{person, 0}] = sampleTemplate(person);
    }
    listUsersOnDevice(device, 3, tampon(), ui);
    // The second pass reuses the same listing and the same files. It only works because the first
    // pass must leave the ticks, the rows and the folder as they were.
    for (const bool atFlush : {false, true}) {
        {
            test::FaultyFileSystem files;
            if (atFlush)
                files.failAt(test::FaultyFileSystem::Kind::Flush, 1);
            else
                files.failAt(test::FaultyFileSystem::Kind::Write, 3);
            EXPECT_THROW(copyUsersFromDevice(context, device, 3, ui), Error);
        }
        EXPECT_EQ(folder.read("Data/Parmak-1-0.Piz"), "old");
        for (int person = 2; person <= 4; ++person)
            EXPECT_FALSE(folder.exists("Data/Parmak-" + std::to_string(person) + "-0.Piz"));
        EXPECT_EQ(personel().rowCount(), 1);
        EXPECT_EQ(personel().asInteger("KartNo"), 11);
        EXPECT_FALSE(folder.exists("Data/Personel.PDT"));
        EXPECT_EQ(device.calls.back(), "EnableDevice(3,1)");
    }
    // Half-written files carry .yaziliyor- in their name; none may stay behind after a failed
    // batch.
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("Data")))
        EXPECT_EQ(entry.path().filename().string().find(".yaziliyor-"), std::string::npos);
}

// "İptal" during a send stops before the next enrolment; the terminal is released.
TEST_F(PersonnelCommands, ACancelledSendStopsBeforeTheNextEnrolment) {
    for (int person = 1; person <= 3; ++person) {
        addPerson(person, 0, 1);
        folder.write("Data/Parmak-" + std::to_string(person) + "-0.Piz", "1\r\n");
    }
    ui.cancelAfter = 1;
    const SendOutcome outcome = sendUsersToDevice(context, device, 4, ui);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.written, 1);
    // Nothing was listed before, so these are all the calls: one write, then the release and the
    // disconnect that a completed send also ends with.
    EXPECT_EQ(device.calls, (Calls{"EnableDevice(4,0)", "WriteEnrollment(4,1,4,0,0,0)",
                                   "EnableDevice(4,1)", "Disconnect()"}));
    // Two persons were reached but only one written, because the stop comes on arriving at the
    // second, before its write.
    EXPECT_NE(ui.messages[0].find("Gönderme iptal edildi: 3 kişiden 2 tanesine gelindi."),
              std::string::npos)
        << ui.messages[0];
}

TEST_F(PersonnelCommands, SendWritesEveryTemplateFileInOrderAndReports) {
    addPerson(20, 0, 1, 55);
    addPerson(10, 0, 0);
    addPerson(15, 0, 1);
    addPerson(30, 0, 1);  // no template file
    personel().locate("PersonelNo", 20);
    personel().edit();
    personel().setInteger("Yetki", 3);
    personel().post();
    // The files are created out of order, so the order of the calls below cannot come from the
    // order of creation.
    for (const char* name : {"Parmak-20-2.Piz", "Parmak-20-0.Piz", "Parmak-20-10.Piz",
                             "Parmak-15-9.Piz", "Parmak-10-0.Piz"})
        folder.write(std::string("Data/") + name, "1\r\n2\r\n");
    device.enrollResult[{15, 9}] = false;
    const SendOutcome outcome = sendUsersToDevice(context, device, 4, ui);
    // Persons go in table order, 20 before 15, and backups by number. Unticked 10 is skipped, 30
    // has no file, and Parmak-20-10.Piz causes no write. The last two arguments are Yetki and
    // Sifre, 3 and 55 for person 20; the blank Yetki of 15 goes out as 0.
    EXPECT_EQ(device.calls,
              (Calls{"EnableDevice(4,0)", "WriteEnrollment(4,20,4,0,3,55)",
                     "WriteEnrollment(4,20,4,2,3,55)", "WriteEnrollment(4,15,4,9,0,0)",
                     "EnableDevice(4,1)", "Disconnect()"}));
    // Index 1 is the second line of the file, so the content was parsed and sent, not just the
    // number.
    EXPECT_EQ(device.templates[std::make_pair(20, 2)][1], 2);
    // The refused 15/9 was tried, as the calls show, but does not count as written.
    EXPECT_EQ(outcome.written, 2);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messagesOverProgress, 0);  // the progress was closed before the message
    EXPECT_NE(ui.messages[0].find("2 parmak izi kaydı cihaza yazıldı."), std::string::npos);
    EXPECT_NE(ui.messages[0].find("15 (parmak 9)"), std::string::npos);
    EXPECT_NE(ui.messages[0].find("olmayan personel: 30."), std::string::npos);
}

// With the device chosen in the device table, the messages and errors of a copy and a send name
// it; a send's refusals are in the message in short and in Aktarim.log whole, each with its device.
TEST_F(PersonnelCommands, CopyAndSendNameTheDevice) {
    MemTable& cihazlar = context.DataModul.CihazTable;
    cihazlar.open();
    cihazlar.append();
    cihazlar.setInteger("CihazNo", 4);
    cihazlar.setText("CihazAdi", "Depo");
    cihazlar.post();

    for (int person = 1; person <= 7; ++person) {
        addPerson(person, 0, 1);
        folder.write("Data/Parmak-" + std::to_string(person) + "-0.Piz", "1\r\n");
        // Seven refusals are more than the five that a message names, so the rest must appear as a
        // count of 2.
        device.enrollResult[{person, 0}] = false;
    }
    sendUsersToDevice(context, device, 4, ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0],
              "'Depo' (4) cihazı: 0 parmak izi kaydı cihaza yazıldı.\nCihazın kabul etmediği "
              "kayıtlar: 1 (parmak 0), 2 (parmak 0), 3 (parmak 0), 4 (parmak 0), 5 (parmak 0) ve "
              "2 kişi daha. Tam liste Aktarim.log dosyasında.");
    // Aktarim.log is stored in code page 1254, while the texts below are UTF-8, so it is converted
    // before comparing.
    const std::string log = cp1254ToUtf8(folder.read("Aktarim.log"));
    EXPECT_EQ(log.rfind("=== Cihazlara Gönder ", 0), 0u) << log;
    EXPECT_NE(log.find("\r\n  'Depo' (4) cihazı: 0 parmak izi kaydı cihaza yazıldı.\r\n"),
              std::string::npos)
        << log;
    // The log has one line per refusal, including 6 and 7, which the message only counts.
    for (int person = 1; person <= 7; ++person)
        EXPECT_NE(log.find("  'Depo' (4) cihazı: personel " + std::to_string(person) +
                           ", parmak 0 kabul edilmedi.\r\n"),
                  std::string::npos)
            << log;

    device.users = {{15, 4, 0, 1, 1}};
    listUsersOnDevice(device, 4, tampon(), ui);
    // The first ReadEnrollment throws. The listing above has already run, so the error falls
    // inside the copy.
    device.failOn = "ReadEnrollment";
    try {
        copyUsersFromDevice(context, device, 4, ui);
        FAIL() << "the terminal's error ends the copy";
    } catch (const DeviceError& e) {
        // The device name is put in front, and the error is still a DeviceError, so callers can go
        // on catching it by type.
        EXPECT_EQ(std::string(e.what()),
                  "'Depo' (4) cihazı: Cihaz hatası: ReadEnrollment(4,15,4,0)");
    }
    device.failOn.clear();
    copyUsersFromDevice(context, device, 4, ui);
    // Person 15 is new to the PC, so no card number or password was kept or emptied and the second
    // sentence is left out.
    EXPECT_EQ(ui.messages.back(),
              "'Depo' (4) cihazı: 1 kişinin 1 parmak izi kaydı cihazdan bilgisayara kopyalandı.");
}

// Hundreds of card-only persons: the end message names five and counts the rest.
TEST_F(PersonnelCommands, TheSummaryStaysShort) {
    for (int person = 1; person <= 300; ++person) addPerson(person, 0, 1);
    sendUsersToDevice(context, device, 4, ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("personel: 1, 2, 3, 4, 5 ve 295 kişi daha."), std::string::npos)
        << ui.messages[0];
    // size() counts bytes, so Turkish letters weigh more than one; the limit still holds for 300
    // persons.
    EXPECT_LT(ui.messages[0].size(), 200u);
}

// The terminal is locked before it is known whether anything is ticked, so the release and the
// disconnect must not depend on a write.
TEST_F(PersonnelCommands, SendWithNothingTickedStillReleasesAndDisconnects) {
    addPerson(10, 0, 0);
    sendUsersToDevice(context, device, 4, ui);
    EXPECT_EQ(device.calls, (Calls{"EnableDevice(4,0)", "EnableDevice(4,1)", "Disconnect()"}));
}

// A closed table must give an error, not an empty list. The save may not create a file, and the
// send fails before it locks the terminal, so Disconnect is its only call.
TEST_F(PersonnelCommands, AClosedPersonnelTableIsSaidPlainly) {
    personel().close();
    EXPECT_THROW(savePersonnel(context, ui), Error);
    EXPECT_THROW(sendUsersToDevice(context, device, 4, ui), Error);
    EXPECT_EQ(device.calls, Calls{"Disconnect()"});
    EXPECT_FALSE(folder.exists("Data/Personel.PDT"));
}

TEST_F(PersonnelCommands, CopyFromOneTerminalAndSendToAnotherGivesTheSameEnrolments) {
    nlohmann::json users = nlohmann::json::array();
    for (int backup = 0; backup < 3; ++backup) {
        const TemplateArray templ = sampleTemplate(backup);
        users.push_back({{"person", 15},
                         {"backup", backup},
                         {"privilege", 1},
                         {"password", 1234},
                         {"template", std::vector<int>(templ.begin(), templ.end())}});
    }
    // An inner brace list of key and value pairs becomes an object, a list of such objects an
    // array. The empty user list needs json::array(), since empty braces would not give an array.
    const nlohmann::json doc = {
        {"terminals",
         {{{"machineNumber", 1}, {"usb", true}, {"users", users}},
          {{"machineNumber", 2}, {"serialPort", 4}, {"users", nlohmann::json::array()}}}}};
    folder.write("SanalCihazlar.json", doc.dump());
    SimulatedDevice simulator(folder.file("SanalCihazlar.json"));

    // Port 0 goes with the terminal marked usb, and port 4 further down with the one whose
    // serialPort is 4.
    ASSERT_TRUE(simulator.ConnectSerial(1, 0, 115200));
    listUsersOnDevice(simulator, 1, tampon(), ui);
    copyUsersFromDevice(context, simulator, 1, ui);
    simulator.Disconnect();
    ASSERT_TRUE(simulator.ConnectSerial(2, 4, 115200));
    // Needs no ticking in between: the copy leaves its rows ticked and its Parmak files in Data,
    // and the send starts from both.
    sendUsersToDevice(context, simulator, 2, ui);

    // The simulator keeps its state in the JSON file, so the file is read again instead of using
    // doc, which still has the old content.
    const auto saved = nlohmann::json::parse(folder.read("SanalCihazlar.json"));
    const auto& from = saved["terminals"][0]["users"];
    const auto& to = saved["terminals"][1]["users"];
    ASSERT_EQ(to.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(to[i]["backup"], from[i]["backup"]);
        EXPECT_EQ(to[i]["template"], from[i]["template"]);
        EXPECT_EQ(to[i]["password"], 1234);
        EXPECT_EQ(to[i]["privilege"], 1);
    }
}

}  // namespace
}  // namespace kestrova
