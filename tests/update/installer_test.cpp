/*
 * Tests the parts of the installer code that need no download: recognising the installer kind from
 * its leading bytes, escaping relaunch arguments for NSIS and for msiexec, building the
 * InstallerCommand for each kind and mode, and stage_installer, which writes a setup program or
 * unpacks an archive into a fresh folder under TMPDIR. Staging is checked for folder naming, for
 * refusing archives without an installer or with entries that leave the folder, and for refusing
 * unknown bytes before any folder is made.
 */
#include <gtest/gtest.h>

#include "support.hpp"
#include "update/installer.hpp"

namespace quelda::update {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::zip_archive;

// Views the text's bytes as unsigned without copying, so the span is only valid while text is.
std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(InstallerKind, IsRecognisedByItsFirstBytes) {
    using namespace std::string_view_literals;
    // Zip is accepted on three PK signatures, even after leading bytes as in PK00PK\x03\x04, but
    // not PK\x01\x02, nor PK\x05\x06 after leading bytes; input shorter than a full signature,
    // such as a lone M, the first four MSI bytes or an empty span, gives no kind.
    const std::pair<std::string_view, std::optional<InstallerKind>> cases[] = {
        {"MZ\x90\x00"sv, InstallerKind::Nsis},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest"sv, InstallerKind::Msi},
        {"PK\x03\x04"sv, InstallerKind::Zip},
        {"PK\x05\x06"sv, InstallerKind::Zip},
        {"PK\x07\x08"sv, InstallerKind::Zip},
        {"PK00PK\x03\x04"sv, InstallerKind::Zip},
        {"PK\x01\x02"sv, std::nullopt},
        {"PK00PK\x05\x06"sv, std::nullopt},
        {"M"sv, std::nullopt},
        {"\xD0\xCF\x11\xE0"sv, std::nullopt},
        {"#!/bin/sh"sv, std::nullopt},
        {""sv, std::nullopt},
    };
    for (auto [bytes, kind] : cases) EXPECT_EQ(recognise_installer(bytes_of(bytes)), kind) << bytes;
}

TEST(InstallerArguments, NsisEscaping) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"--minimized", "--minimized"},
        {"", R"("")"},
        {"C:\\Program Files\\Quelda", R"("C:\Program Files\Quelda")"},
        {"a\tb", "\"a\tb\""},
        {"/flag", R"("/flag")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(no"space)", R"(no\"space)"},
        {R"(back\"quote)", R"(back\\\"quote)"},
        {R"(dir with space\)", R"("dir with space\\")"},
        {R"(trailing\\)", R"(trailing\\)"},
        {R"(mid\dle)", R"(mid\dle)"},
    };
    for (auto [argument, escaped] : cases) EXPECT_EQ(escape_nsis_argument(argument), escaped) << argument;
}

TEST(InstallerArguments, MsiEscaping) {
    // Every quote comes out doubled, as the list sits inside LAUNCHAPPARGS="..."; an argument that
    // needs quoting is wrapped in "" pairs, with only the part after the first = wrapped when the
    // argument starts with a dash, so -key=a b gives -key=""a b"" but key=a b is wrapped whole,
    // and each inner quote becomes four quotes.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", R"("""")"},
        {"--minimized", "--minimized"},
        {"-key=value", "-key=value"},
        {"a b", R"(""a b"")"},
        {"-key=a b", R"(-key=""a b"")"},
        {"--path=C:\\My Files", R"(--path=""C:\My Files"")"},
        {"key=a b", R"(""key=a b"")"},
        {R"(say "hi")", R"(""say """"hi"""""")"},
        {R"(-k="v")", R"(-k=""""""v"""""")"},
        {"x=1=2 3", R"(""x=1=2 3"")"},
        {"-x=1=2 3", R"(-x=""1=2 3"")"},
    };
    for (auto [argument, escaped] : cases) EXPECT_EQ(escape_msi_argument(argument), escaped) << argument;
}

TEST(InstallerCommand, NsisParametersCarryModeUpdateFlagAndRelaunchArguments) {
    StagedInstaller setup{InstallerKind::Nsis, "/tmp/Quelda-1.2.0-installer.exe"};
    std::vector<std::string> relaunch{"--minimized", "/home/a user/doc.txt"};
    // Passive adds /P /R, Quiet adds /S /R and BasicUi adds nothing; /UPDATE /ARGS always follows,
    // then the escaped relaunch arguments.
    const std::pair<InstallMode, std::string_view> cases[] = {
        {InstallMode::Passive, R"(/P /R /UPDATE /ARGS --minimized "/home/a user/doc.txt")"},
        {InstallMode::Quiet, R"(/S /R /UPDATE /ARGS --minimized "/home/a user/doc.txt")"},
        {InstallMode::BasicUi, R"(/UPDATE /ARGS --minimized "/home/a user/doc.txt")"},
    };
    for (auto [mode, parameters] : cases) {
        EXPECT_EQ(installer_command(setup, mode, relaunch, {}, std::nullopt),
                  (InstallerCommand{"/tmp/Quelda-1.2.0-installer.exe", std::string(parameters)}));
    }
    // Extra arguments come after /ARGS unescaped; /D=C:\Apps would otherwise be quoted for its
    // leading slash.
    std::vector<std::string> extra{"/D=C:\\Apps"};
    EXPECT_EQ(installer_command(setup, InstallMode::Passive, {}, extra, std::nullopt).parameters,
              "/P /R /UPDATE /ARGS /D=C:\\Apps");
}

TEST(InstallerCommand, MsiRunsThroughMsiexec) {
    StagedInstaller package{InstallerKind::Msi, "C:/Temp/Quelda-1.2.0-installer.msi"};
    std::vector<std::string> relaunch{"--minimized", "C:\\My Docs\\a.txt"};
    // With a system root, msiexec is found under System32; without one, as in the quiet case,
    // msiexec.exe is used bare, and an empty relaunch list still writes an empty LAUNCHAPPARGS.
    auto command = installer_command(package, InstallMode::Passive, relaunch, {}, std::string("C:\\Windows"));
    EXPECT_EQ(command.program, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(command.parameters, "/i \"C:/Temp/Quelda-1.2.0-installer.msi\" /passive /promptrestart "
                                  "AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--minimized \"\"C:\\My Docs\\a.txt\"\"\"");
    auto quiet = installer_command(package, InstallMode::Quiet, {}, {}, std::nullopt);
    EXPECT_EQ(quiet.program, "msiexec.exe");
    EXPECT_EQ(quiet.parameters,
              "/i \"C:/Temp/Quelda-1.2.0-installer.msi\" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
}

class Staging : public ::testing::Test {
protected:
    TempDir temp;
    ScopedEnv tmpdir{"TMPDIR", temp.path().c_str()};

    // The one update temp folder the staging made.
    fs::path update_folder() const {
        auto entries = testing::list_folder(temp.path());
        EXPECT_EQ(entries.size(), 1u);
        return entries.empty() ? fs::path() : entries.front();
    }
};

// The folder is named product-version-updater- plus six characters, and each call makes a new
// folder, so the MSI package lands apart from the setup program.
TEST_F(Staging, WritesASetupProgramIntoAFreshUpdateFolder) {
    const std::string setup = "MZ setup program";
    auto staged = stage_installer(bytes_of(setup), "Quelda", "1.2.0");
    ASSERT_TRUE(staged) << staged.error();
    auto folder = update_folder();
    EXPECT_TRUE(folder.filename().string().starts_with("Quelda-1.2.0-updater-"));
    EXPECT_EQ(folder.filename().string().size(), std::string("Quelda-1.2.0-updater-").size() + 6);
    EXPECT_EQ(staged->kind, InstallerKind::Nsis);
    EXPECT_EQ(staged->path, folder / "Quelda-1.2.0-installer.exe");
    EXPECT_EQ(testing::read_text(staged->path), setup);

    const std::string package = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package";
    auto msi = stage_installer(bytes_of(package), "Quelda", "1.2.0");
    ASSERT_TRUE(msi) << msi.error();
    EXPECT_EQ(msi->kind, InstallerKind::Msi);
    EXPECT_EQ(msi->path.filename(), "Quelda-1.2.0-installer.msi");
    EXPECT_NE(msi->path.parent_path(), staged->path.parent_path());
}

// The whole archive is extracted, subfolders included, and the setup entry is returned under its
// own name.
TEST_F(Staging, TakesTheSetupProgramOutOfAnArchive) {
    auto archive = zip_archive({{"readme.txt", "read me"}, {"docs/notes.txt", "notes"}, {"setup.exe", "MZ inner"}});
    auto staged = stage_installer(bytes_of(archive), "Quelda", "1.2.0");
    ASSERT_TRUE(staged) << staged.error();
    EXPECT_EQ(staged->kind, InstallerKind::Nsis);
    EXPECT_EQ(staged->path, update_folder() / "setup.exe");
    EXPECT_EQ(testing::read_text(staged->path), "MZ inner");
    EXPECT_EQ(testing::read_text(update_folder() / "docs" / "notes.txt"), "notes");
}

TEST_F(Staging, AnArchiveWithoutAnInstallerIsRefused) {
    auto archive = zip_archive({{"readme.txt", "read me"}});
    auto staged = stage_installer(bytes_of(archive), "Quelda", "1.2.0");
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error(), "binary for the current target not found in the archive");
}

// Each name leaves the folder by parent steps, an absolute path, a backslash parent step or a
// drive prefix, and the message names the entry as stored; all entries are checked first, so even
// setup.exe, listed before them, is never written.
TEST_F(Staging, ArchiveEntriesThatLeaveTheFolderAreRefusedBeforeAnythingIsWritten) {
    for (std::string name : {"../x", "a/../../x", "/tmp/x", "..\\x", "C:x"}) {
        auto archive = zip_archive({{"setup.exe", "MZ"}, {name, "escaped"}});
        auto staged = stage_installer(bytes_of(archive), "Quelda", "1.2.0");
        ASSERT_FALSE(staged) << name;
        EXPECT_EQ(staged.error(), "archive entry escapes the update folder: " + name);
    }
    for (const auto& folder : testing::list_folder(temp.path())) EXPECT_TRUE(fs::is_empty(folder)) << folder;
    EXPECT_FALSE(fs::exists(temp.path() / "x"));
}

// Unknown bytes fail before any folder is made, and bytes with a zip signature but no valid
// archive also fail.
TEST_F(Staging, UnknownBytesAreRefusedWithoutCreatingAFolder) {
    auto staged = stage_installer(bytes_of("#!/bin/sh\n"), "Quelda", "1.2.0");
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error(), "invalid updater binary format");
    EXPECT_TRUE(fs::is_empty(temp.path()));
    auto broken = stage_installer(bytes_of("PK\x03\x04 but no archive"), "Quelda", "1.2.0");
    EXPECT_FALSE(broken);
}

}  // namespace
}  // namespace quelda::update
