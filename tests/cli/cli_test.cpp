/*
 * Checks the command-line program at three levels: option parsing through ParseCommandLine,
 * conversion by direct calls to ConvertFile, and the built binary at ORV_CLI_PATH, run through a
 * shell. A parse returns nullopt on success and otherwise the text of the problem, with its
 * results left in the TCommandLine passed in. The fixtures make small pictures of known colours in
 * a temporary folder, so a result can be judged by its size and a few pixels. Runs of the binary
 * are judged by exit status, output and files: 0 is success, 1 a job that failed at least in part,
 * 2 a usage error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/cli_options.h"
#include "cli/web_album_command.h"
#include "common/exif_fixture.h"
#include "common/peer_decode.h"
#include "common/test_util.h"
#include "engine/exceptions.h"
#include "formats/format_registry.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

TEST(CliParseTest, AcceptsEveryOption) {
  TCommandLine cl;
  const std::vector<std::string> args = {"convert",
                                         "in.png",
                                         "out.jpg",
                                         "--index",
                                         "2",
                                         "--resolution",
                                         "16sys",
                                         "--no-dither",
                                         "--size",
                                         "40x30",
                                         "--stretch",
                                         "medium",
                                         "--rotate",
                                         "-90",
                                         "--enlarge",
                                         "--mirror",
                                         "v",
                                         "--border",
                                         "5",
                                         "--oval",
                                         "--border-color",
                                         "FF8000",
                                         "--quality",
                                         "95",
                                         "--progressive",
                                         "--dct-read",
                                         "fast",
                                         "--dct-write",
                                         "int",
                                         "--no-gamma-correction",
                                         "--screen-gamma",
                                         "2.2",
                                         "--no-png-background",
                                         "--no-write-gamma",
                                         "--bmp-no-expand16"};
  // ASSERT stops the test here, since the fields checked below mean nothing after a failed parse.
  ASSERT_EQ(ParseCommandLine(args, cl), std::nullopt);
  EXPECT_EQ(cl.command, TCommand::Convert);
  EXPECT_EQ(cl.inputs, std::vector<std::string>{"in.png"});
  EXPECT_EQ(cl.output, "out.jpg");
  const TImageSteps& s = cl.steps;
  EXPECT_EQ(s.index, 2);
  EXPECT_EQ(s.resolution, TPGColorResolution::cr16SysColors);
  EXPECT_FALSE(s.dither);
  EXPECT_EQ(s.size, (std::pair<int, int>{40, 30}));
  EXPECT_EQ(s.stretch, TStretchMode::smMedium);
  // The -90 follows --rotate as its value, so a leading dash must not make the parser take it for
  // an option.
  EXPECT_EQ(s.rotate, -90.0);
  EXPECT_TRUE(s.enlarge);
  EXPECT_EQ(s.mirror, 'v');
  EXPECT_EQ(s.border, 5);
  EXPECT_TRUE(s.oval);
  // Three hex pairs in the order red, green, blue: FF = 255, 80 = 128, 00 = 0.
  EXPECT_EQ(s.borderColor, RGB(255, 128, 0));
  const TFileOptions& f = cl.fileOptions;
  EXPECT_EQ(f.JPEGWriteQuality, 95);
  EXPECT_TRUE(f.JPEGWriteProgressive);
  // Reading and writing get different DCT methods, so a mix-up of the two fields would show.
  EXPECT_EQ(f.JPEGReadDCTMethod, TJPEGDCTMethod::IntegerFast);
  EXPECT_EQ(f.JPEGWriteDCTMethod, TJPEGDCTMethod::IntegerPrecise);
  EXPECT_FALSE(f.GammaCorrectionOnRead);
  // 2.2 has no exact binary form, so the value is narrowed to double and compared within a few
  // units in the last place.
  EXPECT_DOUBLE_EQ(static_cast<double>(f.ScreenGamma), 2.2);
  EXPECT_FALSE(f.PNGUseBackground);
  EXPECT_FALSE(f.WriteGamma);
  EXPECT_FALSE(f.BMPExpand16Bit);
}

TEST(CliParseTest, CommandsAndUsageErrors) {
  // command counts only when ok is true; the loop skips it for rejected lines, whose rows hold
  // Help as a filler.
  struct Case {
    std::vector<std::string> args;
    bool ok;
    TCommand command;
  };
  // The rejected rows probe the edge of each rule: quality 0 and 101 on either side of the range,
  // 0x5 as a size of zero width, 12345 as a colour one digit short, --quality with no value after
  // it. The --to form needs both --out and at least one input. --help is accepted even after a
  // complete convert line.
  const Case cases[] = {
      {{"info", "a.bmp"}, true, TCommand::Info},
      {{"info", "a.bmp", "--index", "3"}, true, TCommand::Info},
      {{"convert", "--to", ".png", "--out", "d", "a", "b"}, true, TCommand::ConvertBatch},
      {{"--help"}, true, TCommand::Help},
      {{"convert", "a", "b", "--help"}, true, TCommand::Help},
      {{}, false, TCommand::Help},
      {{"frobnicate"}, false, TCommand::Help},
      {{"info"}, false, TCommand::Help},
      {{"info", "a", "b"}, false, TCommand::Help},
      {{"convert", "a"}, false, TCommand::Help},
      {{"convert", "a", "b", "c"}, false, TCommand::Help},
      {{"convert", "--to", "png", "a"}, false, TCommand::Help},
      {{"convert", "--to", "png", "--out", "d"}, false, TCommand::Help},
      {{"convert", "a", "b", "--bogus"}, false, TCommand::Help},
      {{"convert", "a", "b", "--quality"}, false, TCommand::Help},
      {{"convert", "a", "b", "--quality", "0"}, false, TCommand::Help},
      {{"convert", "a", "b", "--quality", "101"}, false, TCommand::Help},
      {{"convert", "a", "b", "--size", "10"}, false, TCommand::Help},
      {{"convert", "a", "b", "--size", "0x5"}, false, TCommand::Help},
      {{"convert", "a", "b", "--resolution", "64colors"}, false, TCommand::Help},
      {{"convert", "a", "b", "--mirror", "x"}, false, TCommand::Help},
      {{"convert", "a", "b", "--border-color", "12345"}, false, TCommand::Help},
      {{"convert", "a", "b", "--rotate", "ninety"}, false, TCommand::Help},
      {{"convert", "a", "b", "--screen-gamma", "-1"}, false, TCommand::Help},
      {{"convert", "a", "b", "--dct-read", "slow"}, false, TCommand::Help},
  };
  for (const Case& c : cases) {
    // A new TCommandLine for each row, so nothing an earlier row set can satisfy a later one.
    TCommandLine cl;
    const auto problem = ParseCommandLine(c.args, cl);
    std::string joined;
    for (const auto& a : c.args)
      joined += a + " ";
    EXPECT_EQ(!problem.has_value(), c.ok) << joined << (problem ? *problem : "");
    if (c.ok) {
      EXPECT_EQ(cl.command, c.command) << joined;
    }
  }
}

// The file options are filled in whichever command is given: info takes the TIFF writing options
// as well as convert.
TEST(CliParseTest, TIFFOptions) {
  TCommandLine cl;
  ASSERT_EQ(ParseCommandLine({"convert", "a.bmp", "b.tif"}, cl), std::nullopt);
  // A default-constructed TFileOptions supplies the expected value, so this check follows the
  // default if it changes.
  const TFileOptions defaults;
  EXPECT_EQ(cl.fileOptions.TIFFWriteCompression, defaults.TIFFWriteCompression);
  EXPECT_FALSE(cl.fileOptions.TIFFCountImages);

  ASSERT_EQ(ParseCommandLine(
                {"convert", "a.bmp", "b.tif", "--tiff-compression", "packbits", "--tiff-cmyk",
                 "--tiff-white-is-zero", "--tiff-motorola", "--tiff-resolution-unit", "cm",
                 "--tiff-resolution", "72/1,4294967295/3", "--tiff-count-images"},
                cl),
            std::nullopt);
  // f refers into cl, so its checks have to come before the next parse writes to the same object.
  const TFileOptions& f = cl.fileOptions;
  EXPECT_EQ(f.TIFFWriteCompression, kTIFFCompressionPackBits);
  EXPECT_TRUE(f.TIFFWriteCMYK);
  EXPECT_TRUE(f.TIFFWriteWhiteIsZero);
  EXPECT_TRUE(f.TIFFWriteMotorola);
  EXPECT_EQ(f.TIFFWriteResolutionUnit, TTIFFResolutionUnit::Centimeter);
  EXPECT_EQ(f.TIFFWriteXResolution, (TTIFFRational{72, 1}));
  // 4294967295 is 2^32 - 1, the largest value of a 32-bit unsigned number. The rejected list below
  // has 4294967296, one more, which must fail instead of wrapping to 0.
  EXPECT_EQ(f.TIFFWriteYResolution, (TTIFFRational{4294967295u, 3}));
  EXPECT_TRUE(f.TIFFCountImages);

  ASSERT_EQ(
      ParseCommandLine(
          {"info", "a.tif", "--tiff-compression", "none", "--tiff-resolution-unit", "none"}, cl),
      std::nullopt);
  EXPECT_EQ(cl.fileOptions.TIFFWriteCompression, kTIFFCompressionNone);
  EXPECT_EQ(cl.fileOptions.TIFFWriteResolutionUnit, TTIFFResolutionUnit::None);
  ASSERT_EQ(ParseCommandLine({"info", "a.tif", "--tiff-resolution-unit", "inch"}, cl),
            std::nullopt);
  EXPECT_EQ(cl.fileOptions.TIFFWriteResolutionUnit, TTIFFResolutionUnit::Inch);

  // --tiff-resolution wants exactly two fractions, X then Y, each with a denominator other than
  // zero: 300/1 lacks the second fraction, 300,300 lacks the denominators, and /1 lacks a
  // numerator.
  const std::vector<std::vector<std::string>> wrong = {
      {"--tiff-compression", "lzw"},
      {"--tiff-compression"},
      {"--tiff-resolution-unit", "mm"},
      {"--tiff-resolution", "300/1"},
      {"--tiff-resolution", "300,300"},
      {"--tiff-resolution", "300/0,300/1"},
      {"--tiff-resolution", "-1/1,1/1"},
      {"--tiff-resolution", "1/1,1/1,1/1"},
      {"--tiff-resolution", "4294967296/1,1/1"},
      {"--tiff-resolution", "/1,1/1"},
  };
  for (const auto& extra : wrong) {
    std::vector<std::string> args = {"convert", "a.bmp", "b.tif"};
    args.insert(args.end(), extra.begin(), extra.end());
    // Only the return value counts here; cl is reused, and what a failed parse leaves in it is not
    // checked.
    EXPECT_NE(ParseCommandLine(args, cl), std::nullopt) << extra[0];
  }
}

TEST(CliTest, InfoTextAndBatchNames) {
  TFileInfo info;
  info.Type = "Bitmap";
  // Height comes before width in this list, so 30, 40 prints as Width: 40 and Height: 30.
  info.Info = {1, 24, "16.7M", 30, 40, "", "Windows, RGB"};
  EXPECT_EQ(InfoText(info),
            "Type: Bitmap\nGraphicCount: 1\nBitsPerPixel: 24\nColors: 16.7M\nWidth: 40\n"
            "Height: 30\nOptions: \nSubType: Windows, RGB\n");
  // Only the last extension is replaced, so photo.final.JPG keeps its .final; a name without a dot
  // just gains the new extension. The thumbnails command differs and cuts a name at its first dot.
  EXPECT_EQ(BatchOutputName("/out", "/in/photo.final.JPG", "png"), "/out/photo.final.png");
  EXPECT_EQ(BatchOutputName("out", "noext", "bmp"), "out/noext.bmp");
}

// Gives the conversion tests a scratch folder, made before each test and removed with its contents
// after it. Both ConvertFile in this process and the separate program work on files there.
class CliConvertTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_); }
  void TearDown() override { fs::remove_all(dir_); }
  // The result is often pasted unquoted into a shell command, so the name must hold no spaces or
  // shell characters.
  std::string Path(const std::string& n) const { return (dir_ / n).string(); }
  // A 24-bit picture whose left half is red and right half blue.
  std::string MakeSource(int w = 8, int h = 4) const {
    // BMP keeps 24-bit pixels unchanged, so later checks can ask for exact colours. The file is
    // named src.bmp whatever the size, so a test has one such source at a time.
    TPixelGraphic g;
    g.SetSize(w, h, TBitCount::bc24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        g.SetPixels(x, y, x < w / 2 ? RGB(255, 0, 0) : RGB(0, 0, 255));
    g.SaveToFile(Path("src.bmp"));
    return Path("src.bmp");
  }
  // The process id keeps test programs running at the same time apart. Tests within one process
  // share the name, which works because TearDown removes the folder between them.
  fs::path dir_ = fs::temp_directory_path() / ("orv_cli_" + std::to_string(::getpid()));
};

// The order in which the fields are set does not matter; ConvertFile applies the steps in an order
// of its own. Sizing must come before the turn: done the other way round, the result would end as
// 4 x 2 instead of 2 x 4.
TEST_F(CliConvertTest, StepsRunInOrder) {
  const std::string src = MakeSource();
  TImageSteps steps;
  steps.size = {4, 2};
  steps.rotate = 90;
  steps.enlarge = true;
  steps.mirror = 'v';
  steps.resolution = TPGColorResolution::cr16SysColors;
  ConvertFile(src, Path("out.bmp"), steps);
  TPixelGraphic out;
  out.LoadFromFile(Path("out.bmp"));
  // 4 x 2, turned: 2 x 4 with red on top; mirrored top to bottom: blue on top.
  EXPECT_EQ(out.Width(), 2);
  EXPECT_EQ(out.Height(), 4);
  // Sixteen colours fit in 4 bits a pixel. Pure red and pure blue are both system colours, so the
  // pixels checked below stay exact after the reduction.
  EXPECT_EQ(out.BitCount(), TBitCount::bc4);
  EXPECT_EQ(out.PaletteIdent(), TPaletteIdent::pSys16);
  EXPECT_EQ(out.Pixels(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(out.Pixels(1, 3), RGB(255, 0, 0));
}

// The counterpart of the test above: without enlarge the picture keeps 8 x 4, although a quarter
// turn of it would need 4 x 8 to show whole.
TEST_F(CliConvertTest, RotationWithoutEnlargeKeepsTheSize) {
  const std::string src = MakeSource(8, 4);
  TImageSteps steps;
  steps.rotate = 90;
  ConvertFile(src, Path("r.bmp"), steps);
  TPixelGraphic out;
  out.LoadFromFile(Path("r.bmp"));
  EXPECT_EQ(out.Width(), 8);
  EXPECT_EQ(out.Height(), 4);
}

TEST_F(CliConvertTest, BorderUsesTheColour) {
  const std::string src = MakeSource(10, 10);
  TImageSteps steps;
  steps.border = 3;
  steps.borderColor = RGB(0, 255, 0);
  ConvertFile(src, Path("b.bmp"), steps);
  TPixelGraphic out;
  out.LoadFromFile(Path("b.bmp"));
  // (0, 5) lies on the left edge, inside the border; (4, 5) is past the border's 3 pixels and
  // still red.
  EXPECT_EQ(out.Pixels(0, 5), RGB(0, 255, 0));
  EXPECT_EQ(out.Pixels(4, 5), RGB(255, 0, 0));
}

// A missing source and a target extension without a writer raise different exceptions. Neither may
// leave a target behind, not even an empty one, because an output file would look like a finished
// job.
TEST_F(CliConvertTest, FailuresRaiseAndLeaveNoFile) {
  TImageSteps steps;
  EXPECT_THROW(ConvertFile(Path("missing.bmp"), Path("o.bmp"), steps), EPixelGraphic);
  const std::string src = MakeSource();
  EXPECT_THROW(ConvertFile(src, Path("o.unknown"), steps), EPGUnknownExtension);
  EXPECT_FALSE(fs::exists(Path("o.bmp")));
  EXPECT_FALSE(fs::exists(Path("o.unknown")));
}

// A photo of each of the eight EXIF orientations converts upright with --auto-orient, exactly as
// ImageMagick turns it; without the option the pixels stay as stored.
TEST_F(CliConvertTest, AutoOrientTurnsPhotosUprightAsImageMagickDoes) {
  // The expected pixels come from ImageMagick's own program, so a machine without it skips the
  // test instead of failing it.
  if (!test::HaveImageMagick()) GTEST_SKIP() << "convert-im6.q16 not installed";
  const std::string cli = ORV_CLI_PATH;
  TPixelGraphic upright;
  upright.SetSize(48, 32, TBitCount::bc24);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x)
      upright.SetPixels(x, y, RGB(x * 5, y * 7, x < 16 ? 255 : 0));
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE("orientation " + std::to_string(o));
    const std::string src = Path("o" + std::to_string(o) + ".jpg");
    const std::string out = Path("o" + std::to_string(o) + ".bmp");
    const std::string stored = Path("s" + std::to_string(o) + ".bmp");
    test::SaveOrientedJpeg(src, upright, o);
    ASSERT_EQ(std::system((cli + " convert --auto-orient " + test::ShellQuote(src) + " " +
                           test::ShellQuote(out) + " >/dev/null 2>&1")
                              .c_str()),
              0);
    TPixelGraphic turned;
    turned.LoadFromFile(out);
    // Both sides decode the same JPEG, so the loss from compression does not count against the
    // turn, as it would if the result were compared with upright.
    test::ExpectSamePixels(turned, test::DecodeWithImageMagick(src), "ImageMagick");

    ASSERT_EQ(std::system((cli + " convert " + test::ShellQuote(src) + " " +
                           test::ShellQuote(stored) + " >/dev/null 2>&1")
                              .c_str()),
              0);
    TPixelGraphic literal;
    literal.LoadFromFile(stored);
    // Orientations 5 to 8 include a quarter turn, so their files store the 48 x 32 picture as 32
    // wide and 48 high; 1 to 4 keep the width of 48.
    EXPECT_EQ(literal.Width(), o >= 5 ? 32 : 48);
  }
}

// The built program: exit codes and the batch mode's keep-going behaviour.
TEST_F(CliConvertTest, ProgramExitStatus) {
  const std::string cli = ORV_CLI_PATH;
  const std::string src = MakeSource();
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the program runs.
  std::ofstream(Path("broken.bmp")) << "BM broken";
  auto run = [&](const std::string& args) {
    const int status = std::system((cli + " " + args + " >/dev/null 2>&1").c_str());
    // -1 stands for a process that did not exit normally. No check below expects it, so such an
    // end cannot pass for an ordinary failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("--help"), 0);
  EXPECT_EQ(run("convert"), 2);
  EXPECT_EQ(run("info " + src), 0);
  EXPECT_EQ(run("info " + Path("broken.bmp")), 1);
  EXPECT_EQ(run("convert " + src + " " + Path("c.bmp")), 0);
  EXPECT_TRUE(fs::exists(Path("c.bmp")));
  // The broken file comes first, so finding the good one's result proves that the batch went on
  // after the failure. The batch folder was not made beforehand; the program has to create it.
  EXPECT_EQ(run("convert --to bmp --out " + Path("batch") + " " + Path("broken.bmp") + " " + src),
            1);
  EXPECT_TRUE(fs::exists(Path("batch/src.bmp")));  // the good file still converted
  EXPECT_FALSE(fs::exists(Path("batch/broken.bmp")));
}

// A file cut short converts with a warning that names it, in a batch too; a header without
// pixels converts to nothing.
TEST_F(CliConvertTest, WarningsNameTheirFileAndEmptyFilesFail) {
  const std::string cli = ORV_CLI_PATH;
  const std::vector<uint8_t> whole = test::ReadFileBytes(MakeSource(8, 4));
  const auto cut = [&](const std::string& name, size_t pixelBytes) {
    // A BMP file header of 14 bytes and an info header of 40 make 54, and the pixels follow. A row
    // of 8 pixels takes 8 * 3 = 24 bytes, already a multiple of 4 and so without padding; the four
    // rows make 96.
    const std::vector<uint8_t> head(whole.begin(),
                                    whole.begin() + 54 + static_cast<ptrdiff_t>(pixelBytes));
    test::WriteFileBytes(Path(name), head);
    return Path(name);
  };
  // 30 bytes hold one full row of 24 and part of the next, so there is something to convert and
  // the cut gives only a warning. With 0 bytes there are no pixels at all, and the same cut is an
  // error.
  const std::string shortFile = cut("short.bmp", 30), empty = cut("empty.bmp", 0);
  auto run = [&](const std::string& args) {
    // The shell empties log.txt at the start of each run, so the text returned belongs to that run
    // alone and can be compared whole.
    const std::string log = Path("log.txt");
    const int status = std::system((cli + " " + args + " >/dev/null 2>" + log).c_str());
    return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadFileText(log)};
  };
  const std::string warning = ": BMP Warning: BMP: Unexpected end of file\n";
  auto [status, log] = run("convert " + shortFile + " " + Path("s.png"));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(log, shortFile + warning);
  std::tie(status, log) = run("convert " + empty + " " + Path("e.png"));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(log, empty + ": BMP: Unexpected end of file\n");
  EXPECT_FALSE(fs::exists(Path("e.png")));
  // src.bmp is still there from MakeSource and serves as the good file of the batch. The log must
  // hold the one warning and nothing else, and a warning alone leaves the status at 0.
  std::tie(status, log) =
      run("convert --to png --out " + Path("batch") + " " + shortFile + " " + Path("src.bmp"));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(log, shortFile + warning);
}

// PBM, PGM and PPM files are ASCII unless --pxm-binary asks for the binary form.
TEST_F(CliConvertTest, PxmBinaryOption) {
  TCommandLine cl;
  ASSERT_EQ(ParseCommandLine({"convert", "a.bmp", "b.ppm"}, cl), std::nullopt);
  EXPECT_FALSE(cl.fileOptions.PXMWriteBinary);
  ASSERT_EQ(ParseCommandLine({"convert", "a.bmp", "b.ppm", "--pxm-binary"}, cl), std::nullopt);
  EXPECT_TRUE(cl.fileOptions.PXMWriteBinary);
  EXPECT_NE(HelpText().find("--pxm-binary"), std::string::npos);

  const std::string cli = ORV_CLI_PATH;
  const std::string src = MakeSource();
  // The first two bytes of a PPM file tell its form: P3 is ASCII, P6 binary. The option stands
  // after the file names here, a place the parser has to accept.
  for (const auto& [option, magic] : {std::pair{"", "P3"}, std::pair{" --pxm-binary", "P6"}}) {
    ASSERT_EQ(std::system((cli + " convert " + src + " " + Path("c.ppm") + option).c_str()), 0);
    std::ifstream in(Path("c.ppm"), std::ios::binary);
    std::string head(2, ' ');
    in.read(head.data(), 2);
    EXPECT_EQ(head, magic) << option;
  }
}

// The TIFF options of the program reach the files it writes and reads.
TEST_F(CliConvertTest, TIFFOptionsReachTheFiles) {
  const std::string cli = ORV_CLI_PATH;
  const std::string src = MakeSource();
  auto run = [&](const std::string& args) {
    // Both output streams go to stdout.txt, which each run replaces, so the text has to be read
    // before the next run.
    const int status =
        std::system((cli + " " + args + " >" + Path("stdout.txt") + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run("convert " + src + " " + Path("o.tif") +
                " --tiff-compression packbits --tiff-motorola --tiff-cmyk"
                " --tiff-resolution-unit cm --tiff-resolution 72/1,144/2"),
            0);
  std::ifstream in(Path("o.tif"), std::ios::binary);
  const std::vector<uint8_t> d{std::istreambuf_iterator<char>(in), {}};
  // A TIFF header alone takes 8 bytes. The assert also keeps d[0] from being read when the file is
  // missing or empty.
  ASSERT_GT(d.size(), 8u);
  // A TIFF file opens with MM for Motorola byte order and II for Intel order.
  EXPECT_EQ(d[0], 'M');
  TPixelGraphic back;
  back.LoadFromFile(Path("o.tif"));
  // Pure red and pure blue convert to CMYK and back without rounding, so the colours can be
  // compared exactly.
  EXPECT_EQ(back.Pixels(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(back.Pixels(7, 3), RGB(0, 0, 255));
  ASSERT_EQ(run("info " + Path("o.tif")), 0);
  std::ifstream info(Path("stdout.txt"));
  const std::string text{std::istreambuf_iterator<char>(info), {}};
  EXPECT_NE(text.find("SubType: M, PackBits, CMYK"), std::string::npos) << text;

  // Two images in one file: seen and read only when images are counted.
  {
    // The widths 3 and 5 differ so that the image loaded at the end can be told from the other
    // one.
    TPixelGraphic a, b;
    a.SetSize(3, 2, TBitCount::bc24);
    b.SetSize(5, 2, TBitCount::bc24);
    TFileStream s(Path("two.tif"), TFileMode::fmCreate);
    // The writer is driven in a fixed order: BeginFile once, WriteGraphic for each image in turn,
    // EndFile last. The position in that order is the index that --index later asks for, counted
    // from 0.
    TFileFormatWriter* writer = FindWriter("tif");
    writer->BeginFile(s);
    writer->WriteGraphic(s, a);
    writer->WriteGraphic(s, b);
    writer->EndFile(s);
    // Closing the stream here puts the whole file on disk before the program opens it.
    s.Close();
  }
  ASSERT_EQ(run("info --tiff-count-images " + Path("two.tif")), 0);
  std::ifstream counted(Path("stdout.txt"));
  const std::string countedText{std::istreambuf_iterator<char>(counted), {}};
  EXPECT_NE(countedText.find("GraphicCount: 2"), std::string::npos) << countedText;
  // Without counting, the second image is out of reach, so index 1 fails. The status is 1 and not
  // 2 because the command line itself is well formed.
  EXPECT_EQ(run("convert --index 1 " + Path("two.tif") + " " + Path("second.bmp")), 1);
  EXPECT_EQ(
      run("convert --tiff-count-images --index 1 " + Path("two.tif") + " " + Path("second.bmp")),
      0);
  TPixelGraphic second;
  second.LoadFromFile(Path("second.bmp"));
  EXPECT_EQ(second.Width(), 5);
}

// The help is made from the option table; every option it names must also parse.
// Filters and effects: each option's values within the filter dialogs' ranges, anything else a
// usage error naming the option; the steps keep the command line's order.
TEST(CliParseTest, FilterAndEffectOptions) {
  // A row with ok false either goes outside a range or breaks the form, by a wrong number of
  // values, a word for a number or an unknown name. For --bcg, 10,1 and 10,1,1,1 sit on either
  // side of the three values it takes.
  const struct {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{"--negative", "--grayscale", "--grayscale-unweighted", "--pencil", "--posterize",
        "--emboss", "--fisheye", "--swirl", "--bevel"},
       true},
      {{"--bcg", "10,1,1"}, true},
      {{"--bcg-y", "-100,0.2,5"}, true},
      {{"--bcg", "10,0,1"}, false},  // contrast below 0.20
      {{"--bcg", "101,1,1"}, false},
      {{"--bcg", "10,1"}, false},
      {{"--bcg", "10,1,1,1"}, false},
      {{"--rgb", "100,-100,0"}, true},
      {{"--cmy", "0,0,101"}, false},
      {{"--hls", "-180,50,50"}, true},
      {{"--hsv", "181,0,0"}, false},
      {{"--ycbcr", "a,0,0"}, false},
      {{"--sharpen", "gaussian,0.75,50,radial"}, true},
      {{"--detail", "tent,1.30,10,separable"}, true},
      {{"--smooth", "rect,0.40,100,radial"}, true},
      {{"--sharpen", "gaussian,0.75,0,radial"}, false},  // a zero percent divides
      {{"--sharpen", "gaussian,0.39,50,radial"}, false},
      {{"--sharpen", "round,0.75,50,radial"}, false},
      {{"--sharpen", "gaussian,0.75,50,square"}, false},
      {{"--contour", "rect,1.16,792,radial,white"}, true},
      {{"--contour", "rect,1.16,99,radial,white"}, false},
      {{"--contour", "rect,1.16,792,radial,grey"}, false},
      {{"--blur", "100,2.5"}, true},
      {{"--blur", "100,5.01"}, false},
      {{"--spray", "0"}, true},
      {{"--mosaic", "101"}, false},
      {{"--color-noise", "-1"}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"convert", "a.bmp", "b.bmp"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TCommandLine cl;
    const auto problem = ParseCommandLine(args, cl);
    EXPECT_EQ(!problem, c.ok) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
    if (problem) {
      // Looking for args[0] is enough, since each rejected row holds a single option with its
      // value.
      EXPECT_NE(problem->find(c.args[0]), std::string::npos) << *problem;
    }
  }
  TCommandLine cl;
  ASSERT_EQ(ParseCommandLine({"convert", "a", "b", "--mosaic", "7", "--negative", "--bcg",
                              "0,5,0.2", "--blur", "50,2.504"},
                             cl),
            std::nullopt);
  // The size is asserted first because the indexing below would read past the end of a shorter
  // vector.
  ASSERT_EQ(cl.steps.edits.size(), 4u);
  EXPECT_EQ(cl.steps.edits[0].kind, TEditKind::Mosaic);
  EXPECT_EQ(cl.steps.edits[0].values[0], 7);
  EXPECT_EQ(cl.steps.edits[1].kind, TEditKind::Negative);
  // A decimal such as 0.2 has no exact binary form, hence the tolerance here. The radius 2.504 is
  // rounded to hundredths and gives 2.5, which is exact, so its check below can ask for equality.
  EXPECT_NEAR(static_cast<double>(cl.steps.edits[2].values[1]), 5.0, 1e-12);
  EXPECT_NEAR(static_cast<double>(cl.steps.edits[2].values[2]), 0.2, 1e-12);
  EXPECT_EQ(cl.steps.edits[3].values[1], 2.5L);  // radii in hundredths, as the dialog keeps them
}

// The editor's semantics from the command line: point filters keep a palette image's bit count,
// convolutions and effects give true colour, and the effects' random draws repeat from run to
// run.
TEST_F(CliConvertTest, FiltersAndEffectsRunInOrder) {
  TPixelGraphic eight;
  test::FillPattern(eight, 16, 12, TBitCount::bc8, TPaletteIdent::pGray256);
  eight.SaveToFile(Path("eight.bmp"));
  TImageSteps negative;
  negative.edits = {TEditStep{TEditKind::Negative}};
  ConvertFile(Path("eight.bmp"), Path("neg.bmp"), negative);
  TPixelGraphic out;
  out.LoadFromFile(Path("neg.bmp"));
  EXPECT_EQ(out.BitCount(), TBitCount::bc8);
  // XOR with white turns a channel value v into 255 - v, which is its negative: 200 becomes 55.
  EXPECT_EQ(out.Pixels(3, 4), RGB(255, 255, 255) ^ eight.Pixels(3, 4));

  TImageSteps sharpen;
  sharpen.edits = {TEditStep{TEditKind::Sharpen, {0.75L, 50, 0}}};
  ConvertFile(Path("eight.bmp"), Path("sharp.bmp"), sharpen);
  out.LoadFromFile(Path("sharp.bmp"));
  // A convolution mixes neighbouring pixels, in general into colours the palette does not hold, so
  // the result moves from 8 to 24 bits.
  EXPECT_EQ(out.BitCount(), TBitCount::bc24);

  const std::string cli = ORV_CLI_PATH;
  const std::string src = MakeSource(40, 30);
  for (const char* name : {"n1.bmp", "n2.bmp"})
    ASSERT_EQ(std::system((cli + " convert " + src + " " + Path(name) +
                           " --color-noise 40 --spray 5 --mono-noise 30")
                              .c_str()),
              0);
  // Equal bytes from two separate runs show that the random draws start from the same state each
  // time. The next check makes sure that the effects changed the picture at all, without which the
  // first would prove nothing.
  EXPECT_EQ(test::ReadFileBytes(Path("n1.bmp")), test::ReadFileBytes(Path("n2.bmp")));
  EXPECT_NE(test::ReadFileBytes(Path("n1.bmp")), test::ReadFileBytes(src));
  // The parser refuses 2 as the number after gaussian, so the program ends with the usage status 2
  // and not with the 1 of a failed conversion.
  const int status = std::system((cli + " convert " + src + " " + Path("x.bmp") +
                                  " --sharpen gaussian,2,50,radial 2>/dev/null")
                                     .c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

// A GIF target is written as the editor exports one: true colour reduced to 8 bits first, the
// interlace and transparency options in the file; our reader takes it back.
TEST_F(CliConvertTest, GifTargets) {
  // Nine rows are enough to use all four passes of GIF interlacing: rows 0 and 8, then 4, then 2
  // and 6, then the odd ones. The split falls at column 10.
  const std::string src = MakeSource(21, 9);
  TImageSteps steps;
  steps.gifInterlaced = true;
  steps.gifTransparent = RGB(0, 0, 255);
  ConvertFile(src, Path("a.gif"), steps);
  TPixelGraphic out;
  out.LoadFromFile(Path("a.gif"));
  EXPECT_EQ(out.BitCount(), TBitCount::bc8);
  // The optimised palette holds the two colours nearly (median-cut boxes average their colours).
  const auto near = [](TColor a, TColor b) { return test::ColorDistance(a, b) <= 8; };
  EXPECT_TRUE(near(out.Pixels(0, 0), RGB(255, 0, 0))) << std::hex << out.Pixels(0, 0);
  EXPECT_TRUE(near(out.Pixels(20, 8), RGB(0, 0, 255))) << std::hex << out.Pixels(20, 8);
  TFileInfo info;
  ASSERT_TRUE(GetFileInfo(Path("a.gif"), 0, info));
  EXPECT_EQ(info.Info.Options, "Interlaced");
  const std::vector<uint8_t> bytes = test::ReadFileBytes(Path("a.gif"));
  const std::string text(bytes.begin(), bytes.end());
  // In a GIF, 21 F9 opens a graphic control extension and 04 is the length of its data. The low
  // bit of the next byte says that one palette entry is transparent; the exact 01 also means that
  // no disposal method is set.
  EXPECT_NE(text.find("\x21\xF9\x04\x01"), std::string::npos);  // a control block, transparent

  TCommandLine cl;
  // Colours are written in hex digits, so a colour's name is refused.
  EXPECT_NE(ParseCommandLine({"convert", "a", "b.gif", "--gif-transparent", "blue"}, cl),
            std::nullopt);
  ASSERT_EQ(ParseCommandLine({"convert", "a", "b.gif", "--gif-interlaced"}, cl), std::nullopt);
  EXPECT_TRUE(cl.steps.gifInterlaced);
}

TEST(CliHelpTest, EveryOptionTheHelpNamesIsAccepted) {
  // web-album's options close the text and have their own parser.
  const std::string all = HelpText();
  // The help text is cut in two at these words, so their wording matters to the test. The assert
  // stops it if they are gone, before the position is used.
  const size_t webAlbum = all.find("web-album reads");
  ASSERT_NE(webAlbum, std::string::npos);
  const std::string help = all.substr(0, webAlbum);
  for (size_t at = all.find("--", webAlbum); at != std::string::npos; at = all.find("--", at + 2)) {
    // A name runs up to the next blank, comma, colon, closing bracket or line end. At the very end
    // of the text find_first_of gives npos, and npos - at is still long enough for substr to take
    // the rest.
    const std::string option = all.substr(at, all.find_first_of(" ,:)\n", at) - at);
    TWebAlbumCommand command;
    const auto problem = ParseWebAlbumArgs({"a.alb", "--out", "o", option, "1"}, command);
    EXPECT_FALSE(problem && problem->starts_with("unknown option")) << option;
  }
  int named = 0;
  for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    const size_t end = help.find_first_of(" ,:)\n", at);
    const std::string option = help.substr(at, end - at);
    // A -- with a separator right after it is punctuation in the text, not an option.
    if (option == "--") continue;
    ++named;
    TCommandLine cl;
    const auto problem = ParseCommandLine({"convert", "a", "b", option, "x"}, cl);
    // Only the complaint about an unknown option fails the test. Other problems are let through,
    // because the made-up argument x is no valid value for many options and a surplus file name
    // after a plain switch.
    EXPECT_FALSE(problem && problem->starts_with("unknown option")) << option;
  }
  // A lower bound on the count keeps the loop from passing because it found nothing, for instance
  // after a change in the layout of the help.
  EXPECT_GE(named, 28);
}

// thumbnails: folders in, the square's side, the type, the output folder; the conversion steps
// do not apply, and --prefix and --overwrite belong to it alone.
TEST(CliParseTest, ThumbnailsCommand) {
  TCommandLine cl;
  ASSERT_EQ(ParseCommandLine({"thumbnails", "d1", "d2", "--size", "96", "--to", ".jpg", "--out",
                              "o"},
                             cl),
            std::nullopt);
  EXPECT_EQ(cl.command, TCommand::Thumbnails);
  EXPECT_EQ(cl.inputs, (std::vector<std::string>{"d1", "d2"}));
  EXPECT_EQ(cl.thumbnailSize, 96);
  // The leading dot of .jpg is dropped, so a type can be given with or without it.
  EXPECT_EQ(cl.toExtension, "jpg");
  EXPECT_EQ(cl.outputDir, "o");
  EXPECT_EQ(cl.thumbnailPrefix, "thm_");
  EXPECT_FALSE(cl.overwrite);
  // The single number after --size went to thumbnailSize; the width and height that convert reads
  // from its own --size stay unset.
  EXPECT_FALSE(cl.steps.size.has_value());
  ASSERT_EQ(ParseCommandLine({"thumbnails", "d", "--size", "64", "--to", "bmp", "--out", "o",
                              "--prefix", "", "--overwrite", "--quality", "90"},
                             cl),
            std::nullopt);
  EXPECT_EQ(cl.thumbnailPrefix, "");
  EXPECT_TRUE(cl.overwrite);
  EXPECT_EQ(cl.fileOptions.JPEGWriteQuality, 90);

  // base lacks only --size, so the first row, which adds nothing, tests that the option is
  // required.
  const std::vector<std::string> base = {"thumbnails", "d", "--to", "bmp", "--out", "o"};
  const std::vector<std::vector<std::string>> wrong = {
      {},                                  // no --size
      {"--size", "0"},
      {"--size", "64x64"},
      {"--size", "1025"},
      {"--size", "64", "--rotate", "90"},  // a step
      {"--size", "64", "--negative"},      // a filter
      {"--size", "64", "--prefix", "a/b"},
      {"--size", "64", "--to", "xyz"},     // no writer
  };
  for (const auto& extra : wrong) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_NE(ParseCommandLine(args, cl), std::nullopt) << (extra.empty() ? "" : extra.back());
  }
  EXPECT_NE(ParseCommandLine({"thumbnails", "--size", "64", "--to", "bmp", "--out", "o"}, cl),
            std::nullopt);  // no folder
  // An option that belongs to another command is a usage error, not something to be ignored
  // silently.
  EXPECT_NE(ParseCommandLine({"convert", "a", "b", "--overwrite"}, cl), std::nullopt);
  EXPECT_NE(ParseCommandLine({"convert", "a", "b", "--prefix", "x"}, cl), std::nullopt);
  // convert keeps its own --size.
  ASSERT_EQ(ParseCommandLine({"convert", "a", "b", "--size", "4x3"}, cl), std::nullopt);
  EXPECT_EQ(cl.steps.size, (std::pair<int, int>{4, 3}));
  EXPECT_NE(HelpText().find("orvella-cli thumbnails"), std::string::npos);
}

// Runs the thumbnails command on folders inside a temporary one. The log lies beside in and out,
// not within them, so neither the program's scan of the pictures nor a listing of the results
// meets it.
class CliThumbnailsTest : public ::testing::Test {
 protected:
  // A 24-bit picture file of two halves, red and blue.
  void MakePicture(const std::string& name, int w, int h) const {
    // Red reaches the left edge and blue the right, so a scaled copy can be checked at its
    // corners. The extension in name picks the file type.
    TPixelGraphic g;
    g.SetSize(w, h, TBitCount::bc24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        g.SetPixels(x, y, x < w / 2 ? RGB(255, 0, 0) : RGB(0, 0, 255));
    g.SaveToFile(dir_ / name);
  }
  // Runs the program; the exit status and what it wrote to stderr.
  std::pair<int, std::string> Run(const std::string& args) const {
    const std::string log = dir_ / "log.txt";
    const int status = std::system((std::string(ORV_CLI_PATH) + " thumbnails " + args +
                                    " >/dev/null 2>" + log)
                                       .c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadFileText(log)};
  }
  std::string In() const { return dir_ / "in"; }
  std::string Out() const { return dir_ / "out"; }
  test::TTempDir dir_{"cli_thumbs"};
};

// Every picture of the folder gets its square, named by the prefix and its name up to the first
// dot; a broken picture is reported by name and the others are still written.
TEST_F(CliThumbnailsTest, WritesEverySquareAndReportsBrokenFiles) {
  fs::create_directories(In());
  MakePicture("in/wide.photo.bmp", 200, 100);
  MakePicture("in/small.png", 20, 10);
  // FF D8 is the marker that starts a JPEG, but the plain text after it cannot be decoded. The
  // file is therefore taken up as a picture by its extension and then fails to load.
  std::ofstream(dir_ / "in/broken.jpg") << "\xFF\xD8 broken";
  std::ofstream(dir_ / "in/notes.txt") << "not listed";
  const auto [status, log] = Run("--size 64 --to bmp --out " + Out() + " " + In());
  EXPECT_EQ(status, 1);
  EXPECT_NE(log.find(dir_ / "in/broken.jpg"), std::string::npos) << log;
  EXPECT_EQ(log.find("wide"), std::string::npos) << log;
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(Out()))
    written.push_back(e.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before they are compared.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"thm_small.bmp", "thm_wide.bmp"}));

  constexpr TColor kYellow = 15138814;
  TPixelGraphic square;
  square.LoadFromFile(Out() + "/thm_wide.bmp");
  ASSERT_EQ(square.Width(), 64);
  ASSERT_EQ(square.Height(), 64);
  // 200 x 100 fits a side of 64 as 64 x 32 and sits at the top of the square. Row 31 is thus the
  // last of the picture, and row 32 the first of the ground below it.
  EXPECT_EQ(square.Pixels(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(square.Pixels(63, 31), RGB(0, 0, 255));
  EXPECT_EQ(square.Pixels(0, 32), kYellow);
  square.LoadFromFile(Out() + "/thm_small.bmp");
  // The margin on the left is (64 - 20) / 2 = 22 columns, so column 21 is still ground. The
  // picture fills rows 0 to 9, and row 10 is ground again.
  EXPECT_EQ(square.Pixels(22, 0), RGB(255, 0, 0));  // 20 x 10 as it is, centred at the top
  EXPECT_EQ(square.Pixels(21, 0), kYellow);
  EXPECT_EQ(square.Pixels(22, 10), kYellow);
}

// A target that is one of the pictures read is never written, whatever --overwrite says; another
// existing file is kept unless --overwrite is given.
TEST_F(CliThumbnailsTest, SourcesAndExistingFiles) {
  fs::create_directories(In());
  MakePicture("in/a.bmp", 100, 50);
  MakePicture("in/b.bmp", 50, 100);
  const std::vector<uint8_t> source = test::ReadFileBytes(dir_ / "in/a.bmp");
  // The output folder is the input folder and the type stays bmp, so with no prefix each target is
  // its own source. Both must be refused by name with and without --overwrite, and the bytes of
  // a.bmp must not change.
  for (const char* overwrite : {"", " --overwrite"}) {
    const auto [status, log] =
        Run("--size 32 --to bmp --prefix \"\" --out " + In() + " " + In() + overwrite);
    EXPECT_EQ(status, 1) << overwrite;
    EXPECT_NE(log.find("not written: " + (dir_ / "in/a.bmp")), std::string::npos) << log;
    EXPECT_NE(log.find("not written: " + (dir_ / "in/b.bmp")), std::string::npos) << log;
    EXPECT_EQ(test::ReadFileBytes(dir_ / "in/a.bmp"), source);
  }

  auto [status, log] = Run("--size 32 --to png --out " + Out() + " " + In());
  EXPECT_EQ(status, 0) << log;
  const std::string target = Out() + "/thm_a.png";
  ASSERT_TRUE(fs::exists(target));
  // The text marks the file: if the next run, the same command again, wrote the target, the word
  // would be gone.
  std::ofstream(target, std::ios::trunc) << "mine";
  std::tie(status, log) = Run("--size 32 --to png --out " + Out() + " " + In());
  EXPECT_EQ(status, 1);
  EXPECT_NE(log.find(target + " exists"), std::string::npos) << log;
  EXPECT_EQ(test::ReadFileText(target), "mine");
  std::tie(status, log) = Run("--size 32 --to png --overwrite --out " + Out() + " " + In());
  EXPECT_EQ(status, 0) << log;
  TPixelGraphic square;
  square.LoadFromFile(target);
  // The marker text could not load as a picture of this width, so this shows that --overwrite
  // replaced it.
  EXPECT_EQ(square.Width(), 32);
}

}  // namespace
}  // namespace orv::cli

namespace orv::cli {
namespace {

// contact-sheet: pictures in, -o the sheet; the sheet's options by their own meanings of --size,
// --border and --bevel; decorations only when asked for; the steps and filters do not apply.
TEST(CliParseTest, ContactSheetCommand) {
  TCommandLine cl;
  ASSERT_EQ(ParseCommandLine({"contact-sheet", "a.jpg", "b.png", "-o", "sheet.png"}, cl),
            std::nullopt);
  EXPECT_EQ(cl.command, TCommand::ContactSheet);
  EXPECT_EQ(cl.inputs, (std::vector<std::string>{"a.jpg", "b.png"}));
  EXPECT_EQ(cl.output, "sheet.png");
  // Only files and -o were given, so these are the defaults. d refers into cl and has to be read
  // before the next parse.
  const TContactSheetOptions& d = cl.sheet;
  EXPECT_EQ(d.size, 96);
  EXPECT_EQ(d.columns, 6);
  EXPECT_FALSE(d.includeFileNames);
  EXPECT_FALSE(d.addBorder);
  EXPECT_FALSE(d.dropShadow);
  EXPECT_FALSE(d.bevel);
  EXPECT_FALSE(d.includeTitle);
  EXPECT_FALSE(d.includeFooter);
  EXPECT_FALSE(d.useBackgroundImage);
  // Unlike the decorations above, sharpening is on until --no-sharpen turns it off.
  EXPECT_TRUE(d.autoSharpen);
  EXPECT_EQ(d.sharpeningFactor, 50);

  // The picture x.bmp comes after all the options, so each option must take exactly its own
  // values. A switch such as --names that took the next word would put everything after it out of
  // step.
  ASSERT_EQ(ParseCommandLine({"contact-sheet", "-o", "s.jpg", "--cols", "3", "--size", "120",
                              "--hspace", "10", "--vspace", "25", "--title", "Trip", "--footer",
                              "Home", "--names", "--border", "00FF00", "--shadow", "--bevel",
                              "--background", "paper.png", "--bg-color", "102030",
                              "--text-color", "FFFFFF", "--sharpen-factor", "80", "--quality",
                              "90", "x.bmp"},
                             cl),
            std::nullopt);
  const TContactSheetOptions& o = cl.sheet;
  EXPECT_EQ(o.columns, 3);
  EXPECT_EQ(o.size, 120);
  EXPECT_EQ(o.hSpace, 10);
  EXPECT_EQ(o.vSpace, 25);
  // Giving the text is enough to switch the part on: --title, --footer, --border and --background
  // each set a flag as well as their value.
  EXPECT_TRUE(o.includeTitle);
  EXPECT_EQ(o.title, "Trip");
  EXPECT_TRUE(o.includeFooter);
  EXPECT_EQ(o.footer, "Home");
  EXPECT_TRUE(o.includeFileNames);
  EXPECT_TRUE(o.addBorder);
  EXPECT_EQ(o.borderColor, RGB(0, 255, 0));
  EXPECT_TRUE(o.dropShadow);
  EXPECT_TRUE(o.bevel);
  EXPECT_TRUE(o.useBackgroundImage);
  EXPECT_EQ(o.backgroundImage, "paper.png");
  // The digits are hex pairs, so 102030 has a red of 0x10 = 16, not 10.
  EXPECT_EQ(o.backgroundColor, RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(o.textColor, RGB(255, 255, 255));
  EXPECT_EQ(o.sharpeningFactor, 80);
  EXPECT_EQ(cl.fileOptions.JPEGWriteQuality, 90);
  EXPECT_TRUE(cl.steps.edits.empty());  // --bevel is the sheet's here
  ASSERT_EQ(ParseCommandLine({"contact-sheet", "-o", "s.bmp", "--no-sharpen", "x"}, cl),
            std::nullopt);
  EXPECT_FALSE(cl.sheet.autoSharpen);

  const std::vector<std::string> base = {"contact-sheet", "a", "-o", "s.bmp"};
  // Several numbers lie just beyond a limit: 1 and 21 for the columns, 29 and 901 for the size, 49
  // and 101 for the sharpening. The other rows give a value of the wrong form, leave one out, or
  // use options that this command does not take.
  const std::vector<std::vector<std::string>> wrong = {
      {"--cols", "1"},          {"--cols", "21"},          {"--size", "29"},
      {"--size", "901"},        {"--size", "96x96"},       {"--hspace", "4"},
      {"--vspace", "19"},       {"--border", "red"},       {"--sharpen-factor", "49"},
      {"--sharpen-factor", "101"}, {"--rotate", "90"},     {"--negative"},
      {"--out", "d"},           {"--cols"},
  };
  for (const auto& extra : wrong) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_NE(ParseCommandLine(args, cl), std::nullopt) << extra.front();
  }
  EXPECT_NE(ParseCommandLine({"contact-sheet", "a"}, cl), std::nullopt);             // no -o
  EXPECT_NE(ParseCommandLine({"contact-sheet", "-o", "s.bmp"}, cl), std::nullopt);   // no files
  // An extension without a writer is refused while parsing, so no pictures are loaded for a sheet
  // that could not be saved.
  EXPECT_NE(ParseCommandLine({"contact-sheet", "a", "-o", "s.xyz"}, cl), std::nullopt);
  EXPECT_NE(ParseCommandLine({"convert", "a", "b", "--cols", "3"}, cl), std::nullopt);
  EXPECT_NE(ParseCommandLine({"convert", "a", "b", "-o", "c"}, cl), std::nullopt);
  // The other commands keep their own --size, --border and --bevel.
  ASSERT_EQ(ParseCommandLine({"convert", "a", "b", "--border", "3", "--bevel"}, cl),
            std::nullopt);
  // For convert, --border is a width in pixels and --bevel an entry in the list of edits; for the
  // sheet they are a colour and a flag.
  EXPECT_EQ(cl.steps.border, 3);
  EXPECT_EQ(cl.steps.edits.size(), 1u);
  const std::string help = HelpText();
  EXPECT_NE(help.find("orvella-cli contact-sheet -o SHEET"), std::string::npos);
  EXPECT_NE(help.find("--border RRGGBB"), std::string::npos);
  EXPECT_NE(help.find("--names"), std::string::npos);
}

// Runs the contact-sheet command on pictures of one colour, so a single pixel tells which picture
// lies at a place and where it ends.
class CliContactSheetTest : public ::testing::Test {
 protected:
  void Solid(const std::string& name, int w, int h, TColor color) const {
    TPixelGraphic g;
    // Clear fills the picture with the background colour, so the colour has to be set before it.
    g.SetBackGroundColor(color);
    g.SetSize(w, h, TBitCount::bc24);
    g.Clear();
    g.SaveToFile(dir_ / name);
  }
  // Runs the program; the exit status and what it wrote to stderr. Text needs fontconfig, which
  // keeps its cache for the life of the process; a sanitizer build is told that is not ours.
  std::pair<int, std::string> Run(const std::string& args) const {
    const std::string log = dir_ / "log.txt";
    const std::string suppressions = dir_ / "lsan.supp";
    // The file is written again for each run, and the variable that names it is set for that one
    // command only. A program built without the leak checker takes no notice of it.
    std::ofstream(suppressions) << "leak:libfontconfig.so\n";
    const int status = std::system(("LSAN_OPTIONS=suppressions=" + suppressions + " " +
                                    ORV_CLI_PATH + " contact-sheet " + args + " >/dev/null 2>" +
                                    log)
                                       .c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadFileText(log)};
  }
  test::TTempDir dir_{"cli_sheet"};
};

// The same layout as the window's; a broken file is reported and the sheet still written.
TEST_F(CliContactSheetTest, WritesTheSheet) {
  Solid("wide.bmp", 300, 150, RGB(0, 0, 255));
  Solid("tall.bmp", 50, 100, RGB(0, 255, 0));
  std::ofstream(dir_ / "broken.jpg") << "\xFF\xD8 broken";
  const std::string files = (dir_ / "wide.bmp") + " " + (dir_ / "broken.jpg") + " " +
                            (dir_ / "tall.bmp");
  auto [status, log] = Run("--no-sharpen -o " + (dir_ / "sheet.bmp") + " " + files);
  EXPECT_EQ(status, 1);
  EXPECT_NE(log.find("Error loading file " + (dir_ / "broken.jpg")), std::string::npos) << log;
  TPixelGraphic sheet;
  sheet.LoadFromFile(dir_ / "sheet.bmp");
  // Six columns of 96 with a gap of 20 on each side: 6 * (96 + 20) + 20 = 716. The width follows
  // the number of columns, not the number of pictures.
  ASSERT_EQ(sheet.Width(), 716);
  ASSERT_EQ(sheet.Height(), 156);
  // 300 x 150 shrinks to 96 x 48 and rests on the bottom of its square. The square covers rows 20
  // to 115, so the picture starts at row 20 + 96 - 48 = 68.
  EXPECT_EQ(sheet.Pixels(20, 68), RGB(0, 0, 255));
  // The third cell starts at 20 + 2 * 116 = 252, so the cell of the broken file stays empty and
  // the next picture does not move up. 50 x 100 becomes 48 x 96, centred by (96 - 48) / 2 = 24;
  // column 23 is still background.
  EXPECT_EQ(sheet.Pixels(252 + 24, 20), RGB(0, 255, 0));
  EXPECT_EQ(sheet.Pixels(252 + 23, 20), RGB(255, 255, 255));
  EXPECT_EQ(sheet.Pixels(120, 120), RGB(255, 255, 255));  // no shadow unless asked for

  // Names, a title and a shadow: the title adds its height, text shows in the colours given.
  std::tie(status, log) = Run("--cols 2 --names --shadow --title Trip --text-color 00FF00 -o " +
                              (dir_ / "named.png") + " " + (dir_ / "wide.bmp"));
  EXPECT_EQ(status, 0) << log;
  sheet.LoadFromFile(dir_ / "named.png");
  // Two columns give 2 * 116 + 20 = 252, although there is only one picture.
  EXPECT_EQ(sheet.Width(), 252);
  // 156 is the height of the one-row sheet without a title above, so th is what the title adds.
  // The rows below are counted from it, which frees the checks from the exact height of the font.
  const int th = sheet.Height() - 156;
  EXPECT_GT(th, 30);
  // Row 116 is the first one below the picture, where its shadow shows.
  EXPECT_EQ(sheet.Pixels(26, th + 116), Gray(127));
  bool caption = false;
  for (int y = th + 120; y < th + 140; ++y)
    for (int x = 10; x < 126; ++x) {
      // The edges of letters are smoothed, so the test asks for strong green with little red
      // instead of the exact colour. White has full red, the shadow's gray has only 127 of green
      // and the picture none, so none of them can pass for text.
      const TColor c = sheet.Pixels(x, y);
      caption = caption || (GetGValue(c) > 200 && GetRValue(c) < 100);
    }
  EXPECT_TRUE(caption);
}

// A sheet that cannot be written leaves no file behind; a background that does not load is
// reported and the sheet is still made.
TEST_F(CliContactSheetTest, FailedWritesLoseNothing) {
  Solid("a.bmp", 20, 20, RGB(0, 0, 255));
  // The folder none does not exist. The program must report the target by name and must not create
  // the folder on the way to failing.
  auto [status, log] = Run("-o " + (dir_ / "none/sheet.bmp") + " " + (dir_ / "a.bmp"));
  EXPECT_EQ(status, 1);
  EXPECT_NE(log.find(dir_ / "none/sheet.bmp"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(dir_ / "none"));
  // The status is 1 although the sheet is written, so for this command 1 does not mean that there
  // is no output file.
  std::tie(status, log) = Run("--background " + (dir_ / "missing.png") + " -o " +
                              (dir_ / "bg.bmp") + " " + (dir_ / "a.bmp"));
  EXPECT_EQ(status, 1);
  EXPECT_NE(log.find("Could not load Background Image file " + (dir_ / "missing.png")),
            std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "bg.bmp"));
}

}  // namespace
}  // namespace orv::cli
