/*
 * Tests the build-time asset embedder against the fixture's dist folder. The embedded table must
 * list every regular file in sorted order and give back its exact bytes through lookup. The script
 * and page hashes must equal hashes that OpenSSL computes independently. The embedder tool itself
 * is run as a child process to check that it refuses a page with two inline scripts, and a
 * parametrised suite pins down which script elements count as inline.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "embed_assets.hpp"
#include "fixture_assets.hpp"
#include "fw/assets.hpp"

namespace {

// Runs the command through the shell and returns everything it wrote to standard output. When
// status is given, it receives the exit code, or -1 if the process did not exit normally (for
// example, killed by a signal). If the pipe cannot be opened, the output is empty and status is
// left untouched.
std::string run(const std::string& command, int* status = nullptr) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char chunk[4096];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
    int result = ::pclose(pipe);
    if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

// A temporary path of this test process's own: another build's tests may run beside these, and a
// shared name let one remove the file the other was about to read.
std::filesystem::path own_temp_path(const std::string& name) {
    // For example, name "x" in process 4242 gives "<temp dir>/x-4242".
    return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
}

// The hash source of a file's bytes, computed by OpenSSL rather than by the code under test.
std::string openssl_hash(const std::filesystem::path& file) {
    // The binary SHA-256 digest is base64-encoded without line wrapping, so its 32 bytes become 44
    // characters.
    auto digest = run("openssl dgst -sha256 -binary '" + file.string() + "' | base64 -w0");
    // The result is in hash-source form: the quote and "sha256-" add 8 characters and the closing
    // quote 1, so 44 + 9 = 53, the size the next test checks.
    return "'sha256-" + digest + "'";
}

TEST(EmbeddedTable, HoldsEveryFileOfTheDistFolderAsBrotli) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture::dist)) {
        // Only regular files count, each as its path relative to dist with a leading "/"; for
        // example, dist/assets/a.js gives "/assets/a.js".
        if (entry.is_regular_file()) files.push_back("/" + entry.path().lexically_relative(fixture::dist).string());
    }
    // Comparing whole sorted vectors checks both the set of embedded files and the table's order.
    std::ranges::sort(files);
    std::vector<std::string> paths;
    for (const auto& asset : fixture::embedded_assets().table) paths.emplace_back(asset.path);
    EXPECT_EQ(paths, files);
    for (const auto& path : files) {
        auto found = fw::lookup_asset(fixture::embedded_assets(), path, std::nullopt);
        ASSERT_TRUE(found) << path;
        // substr(1) drops the leading "/" so the path joins onto dist; lookup must give back the
        // decompressed bytes of the file.
        EXPECT_EQ(found->bytes, fixture::dist_file(path.substr(1))) << path;
    }
}

TEST(EmbeddedTable, ScriptHashesAreTheModulesSha256InCaseInsensitivePathOrder) {
    std::vector<std::string> expected;
    // The order is case-insensitive, so "alpha" comes before "index" and "Zeta" after it, while a
    // byte-wise order would put "Zeta" first because 'Z' sorts before 'a'.
    for (const auto* module : {"assets/alpha-Qw3rTy12.js", "assets/index-AbCd1234.js", "assets/Zeta-Zz99Yy88.js", "x.js"})
        expected.push_back(openssl_hash(fixture::dist / module));
    std::vector<std::string> hashes(fixture::embedded_assets().script_hashes.begin(),
                                    fixture::embedded_assets().script_hashes.end());
    EXPECT_EQ(hashes, expected);
    for (const auto& hash : hashes) EXPECT_EQ(hash.size(), 53u);
}

TEST(EmbeddedTable, PageHashIsTheInlineScriptsExactText) {
    auto script = own_temp_path("embed-assets-inline-script.js");
    // The exact text between the page's script tags, with no trimming, so the hash covers the same
    // bytes the embedder hashed.
    std::ofstream(script, std::ios::binary) << "document.documentElement.dataset.theme = \"dark\";";
    const auto& pages = fixture::embedded_assets().page_hashes;
    // Only index.html among the fixture pages has an inline script, so there is exactly one entry.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages.front().first, "/index.html");
    EXPECT_EQ(pages.front().second, openssl_hash(script));
    std::filesystem::remove(script);
}

TEST(EmbedAssetsTool, RefusesAPageWithTwoInlineScripts) {
    auto out = own_temp_path("embed-assets-refused");
    std::filesystem::create_directories(out);
    int status = 0;
    // Standard error is merged into the pipe so the refusal message can be searched; the tool path
    // and FIXTURE_DIR come from build-time macros.
    auto output = run(std::string(EMBED_ASSETS_TOOL) + " --namespace x " FIXTURE_DIR "/two-inline " + (out / "a.cpp").string() +
                          " " + (out / "a.bin").string() + " 2>&1",
                      &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("/index.html has 2 inline scripts"), std::string::npos) << output;
    // A refused run must leave no generated source behind.
    EXPECT_FALSE(std::filesystem::exists(out / "a.cpp"));
    std::filesystem::remove_all(out);
}

struct InlineCase {
    std::string html;
    std::vector<std::string> scripts;
};

class InlineScripts : public testing::TestWithParam<InlineCase> {};

TEST_P(InlineScripts, AreTheTextsOfScriptsWithoutSrc) { EXPECT_EQ(embed::inline_scripts(GetParam().html), GetParam().scripts); }

// Tag names match in any case and the content is kept verbatim, including newlines. A src
// attribute, quoted or not and in any case, excludes the script, while data-src does not. A ">"
// inside a quoted attribute does not end the tag, "scripts" and "noscript" are other tags, a
// script inside a comment is skipped, and an empty script yields "".
INSTANTIATE_TEST_SUITE_P(
    Pages, InlineScripts,
    testing::Values(InlineCase{"<script>a()</script>", {"a()"}},
                    InlineCase{"<SCRIPT type=\"module\">\n b() \n</Script >", {"\n b() \n"}},
                    InlineCase{"<script src=\"/m.js\"></script><script>c</script>", {"c"}},
                    InlineCase{"<script type=module SRC=/m.js></script>", {}},
                    InlineCase{"<script data-src=\"/m.js\">d</script>", {"d"}},
                    InlineCase{"<script data-x=\"a>b\">e</script>", {"e"}},
                    InlineCase{"<scripts>f</scripts><noscript>g</noscript>", {}},
                    InlineCase{"<!-- <script>h</script> --><script>i</script>", {"i"}},
                    InlineCase{"<script>var s = \"<b>\";</script><script></script>", {"var s = \"<b>\";", ""}}));

}  // namespace
