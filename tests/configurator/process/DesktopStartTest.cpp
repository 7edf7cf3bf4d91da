// The GUI programs on a real (virtual) X display rather than the offscreen platform: each is
// started under xvfb-run, its first window is awaited, the whole screen is saved as a PNG for
// review, and the program must still run and must not have complained about the platform
// (plug-in, display, fonts).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace {

using namespace TestSupport;
namespace fs = std::filesystem;

// Runs inside the virtual X server: starts the program, waits for a window with its title,
// saves the screen, says whether the program still ran, and ends it.
const char* const kScript = R"(
prog=$1; name=$2; png=$3; out=$4
"$prog" >"$out/program.out" 2>"$out/program.err" &
pid=$!
tries=0
until xwininfo -name "$name" >/dev/null 2>&1; do
  if ! kill -0 "$pid" 2>/dev/null; then echo "ENDED"; exit 4; fi
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ]; then echo "NO WINDOW"; kill "$pid"; exit 3; fi
  sleep 0.1
done
# Let the first paint reach the screen before it is saved.
sleep 1
xwd -root -silent | /usr/bin/convert xwd:- "png:$png"
if kill -0 "$pid" 2>/dev/null; then echo "RUNNING"; fi
kill "$pid"
wait "$pid"
exit 0
)";

TEST(DesktopStartTest, TelvaneAndOmbrelOpenTheirWindowUnderX)
{
    for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/xwd", "/usr/bin/xwininfo", "/usr/bin/convert"})
        ASSERT_TRUE(fs::exists(tool)) << tool << " is missing: run scripts/install-deps.sh";

    const fs::path screenshots = BinDir().parent_path() / "screenshots";
    fs::create_directories(screenshots);
    struct Program {
        const char* file;
        const char* title;
        const char* screenshot;
    };
    for (const Program& program :
         {Program{"Telvane", "Telvane", "desktop-telvane.png"}, Program{"Ombrel", "Ombrel", "desktop-ombrel.png"}}) {
        SCOPED_TRACE(program.file);
        TempDir folder("quendra-desktop");
        fs::create_directories(folder / "runtime");
        fs::permissions(folder / "runtime", fs::perms::owner_all);
        const fs::path png = screenshots / program.screenshot;
        fs::remove(png);
        const RunResult run =
            TestSupport::Run({"xvfb-run", "-a", "--server-args=-screen 0 1024x768x24", "sh", "-c", kScript, "sh",
                              (BinDir() / program.file).string(), program.title, png.string(), folder.path().string()},
                             {{"QT_QPA_PLATFORM", std::nullopt},
                              {"XDG_CONFIG_HOME", (folder / "config").string()},
                              {"XDG_RUNTIME_DIR", (folder / "runtime").string()}},
                             std::chrono::seconds(120));
        const std::string errors = ReadFile(folder / "program.err");
        EXPECT_EQ(run.code, 0) << run.out << run.err << errors;
        EXPECT_NE(run.out.find("RUNNING"), std::string::npos) << run.out << run.err << errors;
        EXPECT_TRUE(fs::exists(png) && fs::file_size(png) > 0);
        for (const char* complaint : {"qt.qpa", "platform plugin", "could not connect to display", "QFont"})
            EXPECT_EQ(errors.find(complaint), std::string::npos) << errors;
    }
}

} // namespace
