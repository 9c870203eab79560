/*
 * Tests three access checks against fixed cases. check_path_scope matches paths against "$HOME"
 * globs, and deny entries win over allow entries. check_url_scope matches URLs against scheme
 * globs. ReadScope admits single files and whole folders, including from several threads at once.
 * Each table-driven test also checks the exact text of a refusal.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>

#include "fw/acl/scope.hpp"

namespace {

using namespace fw::acl;
using fw::CommandScopes;
using fw::json;

// Three allow entries and no deny entries: the data folder itself, the logs folder itself, and
// anything at any depth below logs; "$HOME" is replaced by the home argument each test passes.
const CommandScopes data_folder_scope{
    {json{{"path", "$HOME/.quelda"}}, json{{"path", "$HOME/.quelda/logs"}}, json{{"path", "$HOME/.quelda/logs/**"}}},
    {}};

struct PathCase {
    std::string path;
    bool allowed;
};

TEST(PathScope, AdmitsTheDataFolderTheLogsFolderAndWhatIsInsideLogsOnly) {
    // The expectations show that paths are compared after normalisation: a trailing "/" and a "."
    // component are dropped, and a ".." that climbs out of logs is refused. ".queldax" does not
    // count as a prefix match of ".quelda", and a relative path is refused outright.
    const std::vector<PathCase> cases{
        {"/home/u/.quelda", true},
        {"/home/u/.quelda/", true},
        {"/home/u/.quelda/logs", true},
        {"/home/u/.quelda/logs/host.log", true},
        {"/home/u/.quelda/logs/old/host.log.1", true},
        {"/home/u", false},
        {"/home/u/.quelda/crash-reports", false},
        {"/home/u/.quelda/logs/../crash-reports", false},
        {"/home/u/.quelda/logs/../../.ssh/id_rsa", false},
        {"/home/u/.quelda/./logs", true},
        {"/home/u/.queldax", false},
        {".quelda", false},  // relative
        {"/home/other/.quelda", false},
    };
    for (const auto& c : cases) {
        auto result = check_path_scope(data_folder_scope, c.path, "/home/u");
        EXPECT_EQ(result.has_value(), c.allowed) << c.path;
        if (!result) {
            // The refusal names the path exactly as given, not its normalised form.
            EXPECT_EQ(result.error(), "Not allowed to open path " + c.path);
        }
    }
}

TEST(PathScope, DenyEntriesWinAndAHomeWithGlobCharactersIsTakenLiterally) {
    CommandScopes scopes = data_folder_scope;
    // A deny entry narrower than an allow entry refuses its own subtree, while the rest of logs
    // stays open.
    scopes.deny.push_back(json{{"path", "$HOME/.quelda/logs/secret/**"}});
    EXPECT_FALSE(check_path_scope(scopes, "/home/u/.quelda/logs/secret/x", "/home/u"));
    EXPECT_TRUE(check_path_scope(scopes, "/home/u/.quelda/logs/x", "/home/u"));
    // A home containing "[" and "]" is matched literally, not as a glob character class, so home
    // "/home/[u]" admits "/home/[u]/.quelda" but not "/home/u/.quelda".
    EXPECT_TRUE(check_path_scope(scopes, "/home/[u]/.quelda", "/home/[u]"));
    EXPECT_FALSE(check_path_scope(scopes, "/home/u/.quelda", "/home/[u]"));
}

struct UrlCase {
    std::string url;
    bool allowed;
};

TEST(UrlScope, AdmitsMailTelephoneAndWebLinksOnly) {
    // Only four schemes are allowed. The cases show that the scheme matches regardless of case,
    // while leading spaces, other schemes, text without a scheme and the empty string are all
    // refused.
    const CommandScopes opener{
        {json{{"url", "mailto:*"}}, json{{"url", "tel:*"}}, json{{"url", "http://*"}}, json{{"url", "https://*"}}}, {}};
    const std::vector<UrlCase> cases{
        {"mailto:support@example.com", true},
        {"tel:+4930123", true},
        {"http://example.com/", true},
        {"https://example.com/docs?x#y", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"  file:///etc/passwd", false},
        {"ftp://example.com/", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto result = check_url_scope(opener, c.url);
        EXPECT_EQ(result.has_value(), c.allowed) << c.url;
        if (!result) {
            EXPECT_EQ(result.error(), "Not allowed to open url " + c.url);
        }
    }
}

struct ReadCase {
    std::string path;
    bool allowed;
};

TEST(ReadScope, AdmitsChosenFilesAndEverythingBelowADroppedFolder) {
    ReadScope scope;
    scope.admit_file("/home/u/Documents/report.pdf");
    // A folder admitted with a trailing "/" also admits itself without the slash and everything at
    // any depth below it. It does not admit a sibling that shares its name as a prefix, such as
    // "DroppedX".
    scope.admit_folder("/home/u/Dropped/");
    const std::vector<ReadCase> cases{
        {"/home/u/Documents/report.pdf", true},
        {"/home/u/Documents/other.pdf", false},
        {"/home/u/Documents", false},
        {"/home/u/Documents/./report.pdf", true},
        {"/home/u/Dropped", true},
        {"/home/u/Dropped/a/b/c.txt", true},
        {"/home/u/Dropped/../secret.txt", false},
        {"/home/u/DroppedX/a.txt", false},
        {"Dropped/a.txt", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases) {
        auto result = scope.check(c.path);
        EXPECT_EQ(result.has_value(), c.allowed) << c.path;
        if (!result) {
            EXPECT_EQ(result.error(), "forbidden path: " + c.path);
        }
    }
}

TEST(ReadScope, ADroppedPathIsAFolderOrAFileAsTheFileSystemSays) {
    // The process id keeps this temporary folder apart from other runs of the same test.
    auto folder = std::filesystem::temp_directory_path() / ("acl-drop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "inner");
    ReadScope scope;
    scope.admit_dropped(folder);
    // A path that does not exist is admitted as a single file, so nothing below it passes.
    scope.admit_dropped("/nonexistent/file.txt");
    EXPECT_TRUE(scope.check(folder / "inner" / "x.txt"));
    EXPECT_TRUE(scope.check("/nonexistent/file.txt"));
    EXPECT_FALSE(scope.check("/nonexistent/file.txt/below"));
    std::filesystem::remove_all(folder);
}

TEST(ReadScope, AdmitsAndChecksFromManyThreads) {
    ReadScope scope;
    std::atomic<int> failures = 0;
    {
        // The jthreads join when this block ends, so every thread has finished before failures is
        // read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 500; ++i) {
                    auto path = "/t" + std::to_string(t) + "/f" + std::to_string(i);
                    scope.admit_file(path);
                    if (!scope.check(path)) ++failures;
                }
            });
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
