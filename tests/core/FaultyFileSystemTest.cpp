// The file layer's own promises that the transfer tests do not show: the power cut of the test
// wrapper drops exactly what the platform does not promise, a batch removes what a killed batch
// left behind, folders are made durably, and folders and locks go through the file system.
#include <gtest/gtest.h>

#include <functional>

#include "FaultyFileSystem.h"
#include "TestFolder.h"
#include "support/Error.h"
#include "support/FileLock.h"
#include "support/Files.h"

namespace kestrova {
namespace {

using test::TestFolder;
using Kind = test::FaultyFileSystem::Kind;

TEST(FaultyFileSystem, APowerCutDropsWhatWasNotFlushed) {
    TestFolder folder;
    folder.write("eski.txt", "eski");
    folder.write("a.txt", "A");
    folder.write("c.txt", "C");
    test::FaultyFileSystem files;
    writeFileAtomically(folder.file("kalici.txt"), "kalıcı");
    {
        AppendFile old(folder.file("eski.txt"));
        old.write("+yazıldı");
        old.sync();
        old.write("+kayıp");
        old.truncate(2);
        AppendFile created(folder.file("yeni.txt"));
        created.write("hiç diske inmedi");
    }
    ASSERT_EQ(fileSystem().replace(folder.file("a.txt"), folder.file("b.txt")), 0);
    ASSERT_EQ(fileSystem().remove(folder.file("c.txt")), 0);
    files.powerCut();
    EXPECT_EQ(folder.read("kalici.txt"), "kalıcı");
    EXPECT_EQ(folder.read("eski.txt"), "eski+yazıldı");
    EXPECT_FALSE(folder.exists("yeni.txt"));  // its name never reached the disk
    EXPECT_EQ(folder.read("a.txt"), "A");
    EXPECT_FALSE(folder.exists("b.txt"));
    EXPECT_EQ(folder.read("c.txt"), "C");
}

TEST(Files, ABatchRemovesTheTemporariesOfAKilledBatchInItsFolders) {
    TestFolder folder;
    const std::string gone = ".yaziliyor-999999999-";  // no such process
    const std::string live = ".yaziliyor-" + std::to_string(currentProcessId()) + "-999999";
    folder.write("Data/Parmak-1-0.Piz" + gone + "3", "yarım");
    folder.write("Data/Parmak-7-1.Piz" + gone + "4", "yarım");
    folder.write("Data/Parmak-2-0.Piz" + live, "yazılıyor");
    folder.write("Data/Notlar.yaziliyor-bilgi.txt", "başkasının");
    EXPECT_EQ(writeFilesAtomically({{folder.file("Data/Parmak-1-0.Piz"), "1\r\n"}}), 1u);
    EXPECT_EQ(folder.read("Data/Parmak-1-0.Piz"), "1\r\n");
    EXPECT_FALSE(folder.exists("Data/Parmak-1-0.Piz" + gone + "3"));
    EXPECT_FALSE(folder.exists("Data/Parmak-7-1.Piz" + gone + "4"));
    EXPECT_TRUE(folder.exists("Data/Parmak-2-0.Piz" + live));
    EXPECT_TRUE(folder.exists("Data/Notlar.yaziliyor-bilgi.txt"));
}

// A removal cut short on Windows leaves its file renamed aside ("<name>.siliniyor-<pid>-<n>"):
// the next removal in that folder takes such leftovers of processes that are gone, and so does
// the next save of the file they came from.
TEST(Files, LeftoversOfACutRemovalGoAtTheNextRemovalOrSave) {
    TestFolder folder;
    const std::string gone = ".siliniyor-999999999-0";  // no such process
    const std::string live = ".siliniyor-" + std::to_string(currentProcessId()) + "-999999";
    folder.write("Yarim/Cihaz001.yarim" + gone, "begun");
    folder.write("Yarim/Cihaz002.txt" + live, "siliniyor");
    folder.write("Yarim/Cihaz003.txt", "satırlar");
    folder.write("Data/p.PDT" + gone, "eski");
    folder.write("Data/p.PDT.yaziliyor-999999999-1" + gone, "yarım");
    folder.write("Data/Notlar.siliniyor-bilgi.txt", "başkasının");
    removeFileDurably(folder.file("Yarim/Cihaz003.txt"));
    EXPECT_FALSE(folder.exists("Yarim/Cihaz003.txt"));
    EXPECT_FALSE(folder.exists("Yarim/Cihaz001.yarim" + gone));
    EXPECT_TRUE(folder.exists("Yarim/Cihaz002.txt" + live));
    writeFileAtomically(folder.file("Data/p.PDT"), "yeni");
    EXPECT_EQ(folder.read("Data/p.PDT"), "yeni");
    EXPECT_FALSE(folder.exists("Data/p.PDT" + gone));
    EXPECT_FALSE(folder.exists("Data/p.PDT.yaziliyor-999999999-1" + gone));
    EXPECT_TRUE(folder.exists("Data/Notlar.siliniyor-bilgi.txt"));
}

// fileHolds and readWholeFile across the pieces they read: a byte changed anywhere, a file one
// byte longer or shorter, a missing or unreadable file.
TEST(Files, FileHoldsComparesEveryByte) {
    TestFolder folder;
    std::string bytes;
    for (int i = 0; i < (1 << 18) * 2 + 5; ++i) bytes += static_cast<char>('a' + i % 26);
    folder.write("f", bytes);
    const std::string path = folder.file("f");
    EXPECT_TRUE(fileHolds(path, bytes));
    EXPECT_EQ(readWholeFile(path), bytes);
    for (const std::size_t at : {std::size_t{0}, std::size_t{1} << 18, bytes.size() - 1}) {
        std::string other = bytes;
        other[at] = '#';
        EXPECT_FALSE(fileHolds(path, other)) << at;
    }
    EXPECT_FALSE(fileHolds(path, bytes + "x"));
    EXPECT_FALSE(fileHolds(path, bytes.substr(0, bytes.size() - 1)));
    folder.write("g", bytes.substr(0, std::size_t{1} << 18));
    EXPECT_TRUE(fileHolds(folder.file("g"), bytes.substr(0, std::size_t{1} << 18)));
    EXPECT_FALSE(fileHolds(folder.file("yok"), ""));
    test::FaultyFileSystem files;
    files.failReadOf(path);
    EXPECT_FALSE(fileHolds(path, bytes));
}

// A folder made with the folders above it: each one's name is flushed in the folder that holds
// it, before the next one is made in it.
TEST(Files, EveryFolderMadeIsFlushedInTheFolderAboveIt) {
    TestFolder folder;
    test::FaultyFileSystem files;
    createFolderDurably(folder.file("a/b/c"));
    const std::string top = folder.path().substr(0, folder.path().size() - 1);
    const std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::CreateFolder, folder.file("a")},     {Kind::FolderFlush, top},
        {Kind::CreateFolder, folder.file("a/b")},   {Kind::FolderFlush, folder.file("a")},
        {Kind::CreateFolder, folder.file("a/b/c")}, {Kind::FolderFlush, folder.file("a/b")}};
    EXPECT_EQ(files.operations(), expected);
    EXPECT_TRUE(folder.exists("a/b/c"));
    createFolderDurably(folder.file("a/b/c"));  // there: nothing to do
    EXPECT_EQ(files.operations(), expected);
}

// Making a folder, reading a folder and taking a lock go through the file system: each fails
// when it fails there, with the folder's or the lock's name; a file in the way of a folder too.
TEST(Files, FoldersAndLocksFailAsTheFileSystemFails) {
    TestFolder folder;
    folder.write("dosya", "yolda");
    const auto failure = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    };
    test::FaultyFileSystem files;
    EXPECT_NE(failure([&] {
                  createFolderDurably(folder.file("dosya/alt"));
              }).find("alt' klasörü oluşturulamıyor"),
              std::string::npos);
    files.failAt(Kind::CreateFolder, 1, false, EACCES);
    EXPECT_NE(failure([&] {
                  createFolderDurably(folder.file("Yarim"));
              }).find("Yarim' klasörü oluşturulamıyor"),
              std::string::npos);
    EXPECT_FALSE(folder.exists("Yarim"));
    files.failAt(Kind::List, 1, false, EIO);
    EXPECT_NE(failure([&] { folderNames(folder.path()); }).find("klasörü okunamıyor"),
              std::string::npos);
    files.failAt(Kind::Lock, 1, false, EIO);
    EXPECT_NE(failure([&] {
                  FileLock::tryFor(folder.file("Aktarim.kilit"), 0);
              }).find("Aktarim.kilit' kilitlenemiyor"),
              std::string::npos);
    EXPECT_EQ(files.counts()[Kind::Lock], 1);
    EXPECT_TRUE(FileLock::tryFor(folder.file("Aktarim.kilit"), 0).has_value());
}

}  // namespace
}  // namespace kestrova
