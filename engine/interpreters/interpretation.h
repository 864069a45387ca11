// What an interpreter routine works with: the candidate, the file (through
// the guarded reader and the header buffer) and the record's metadata slots.
//
// One rule holds for every routine: its verdict (accept, refine, reject) never
// depends on whether metadata was requested. The storing helpers below drop
// fields silently when it was not, so a routine never needs to ask.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/interpreters/byte_view.h"
#include "engine/interpreters/field_kinds.h"
#include "engine/interpreters/fields.h"
#include "engine/pipeline/scan_work.h"

namespace zv::interp {

using engine::Accuracy;
using engine::ScanWork;

enum class Verdict { Reject, Accept };

class Interpretation {
public:
    explicit Interpretation(ScanWork &work);

    ScanWork &work;
    FileIdRecord &rec;
    io::ZVFILE &reader;
    const ByteView header;         // the bytes of the first read (0 beyond them)
    const uint64_t entryPosition;  // where the reader stood when the candidate came

    int32_t Format() const { return rec.nFormat; }
    Accuracy CurrentAccuracy() const { return static_cast<Accuracy>(rec.nAccuracy); }
    uint64_t FileSize() const { return work.fileSize; }
    int32_t Variant() const { return work.variant; }
    engine::Origin Origin() const { return work.origin; }
    uint64_t Budget() const { return work.budget; }

    // Raises the accuracy to the given level; never lowers what the proposing
    // stage gave (a hash database match stays high).
    void RaiseAccuracy(Accuracy accuracy) {
        if (rec.nAccuracy < static_cast<int32_t>(accuracy)) rec.nAccuracy = static_cast<int32_t>(accuracy);
    }
    // Replaces the candidate by a near relative of it.
    void Refine(int32_t format) { rec.nFormat = format; }

    // The last `count` bytes of the file (fewer for a shorter file) into dest;
    // returns the number read.
    std::size_t ReadTail(std::span<uint8_t> dest);

    // Metadata (dropped unless requested). Number fields go to the preferred
    // slot, else the first free one.
    void Number(int slot, NumberFieldKind kind, uint32_t value) { AddNumberField(rec, slot, kind, value); }
    // Text fields go to the text cursor: the first slot that was empty when
    // the call began, advancing after each field; once it stands at the last
    // slot, further fields overwrite that slot.
    void TextAtCursor(TextFieldKind kind, std::string_view text);
    int TextCursor() const { return textCursor_; }

private:
    int textCursor_;
};

using Routine = Verdict (*)(Interpretation &);

// ---- the routines, one family per source file ---------------------------
Verdict InterpretGif(Interpretation &call);                  // gif.cpp
Verdict InterpretBmp(Interpretation &call);                  // bmp.cpp
Verdict InterpretZipPackage(Interpretation &call);           // zip_package.cpp
Verdict InterpretTextFile(Interpretation &call);             // text.cpp
Verdict InterpretUtf16Text(Interpretation &call);            // text.cpp
Verdict InterpretGnuInfo(Interpretation &call);              // text.cpp
Verdict InterpretWideOrEbcdicText(Interpretation &call);     // text.cpp
Verdict InterpretHtml(Interpretation &call);                 // html.cpp
Verdict InterpretRtf(Interpretation &call);                  // rtf.cpp
Verdict InterpretXml(Interpretation &call);                  // xml.cpp
Verdict InterpretSvg(Interpretation &call);                  // xml.cpp
Verdict InterpretCompoundDocument(Interpretation &call);     // compound_document.cpp
// small_checks.cpp: formats told apart by their size or a byte or two.
Verdict InterpretStuffIt(Interpretation &call);
Verdict InterpretComPlusLibrary(Interpretation &call);
Verdict InterpretPcFileIndex(Interpretation &call);
Verdict InterpretRecycledFileReference(Interpretation &call);
Verdict InterpretSwishMovie(Interpretation &call);
Verdict InterpretVmwareCachedData(Interpretation &call);
Verdict InterpretScmLog(Interpretation &call);
Verdict InterpretIsoMedia(Interpretation &call);
Verdict InterpretType1Font(Interpretation &call);
Verdict InterpretLanalyzerTrace(Interpretation &call);
Verdict InterpretPrinterFontMetrics(Interpretation &call);
Verdict InterpretTnef(Interpretation &call);

// encrypted_data.cpp: files of encryption tools.
Verdict InterpretGringotts(Interpretation &call);
Verdict InterpretMcrypt22(Interpretation &call);
Verdict InterpretMcrypt25(Interpretation &call);
Verdict InterpretPgpSignature(Interpretation &call);
Verdict InterpretOpenPgpSignature(Interpretation &call);
Verdict InterpretOpenPgpKeyring(Interpretation &call);
// data_files.cpp: early Excel records, fonts, CAD and plot texts, fax,
// printer files, message catalogs and formats refined into a sibling.
Verdict InterpretEarlyExcel(Interpretation &call);
Verdict InterpretSgiObject(Interpretation &call);
Verdict InterpretDosScripts(Interpretation &call);
Verdict InterpretPrinterEscapes(Interpretation &call);
Verdict InterpretAbiWordCompressed(Interpretation &call);
Verdict InterpretStlText(Interpretation &call);
Verdict InterpretMatlabData(Interpretation &call);
Verdict InterpretQuikLinkFax(Interpretation &call);
Verdict InterpretBdfFont(Interpretation &call);
Verdict InterpretWindowsFont(Interpretation &call);
Verdict InterpretTrueTypeFont(Interpretation &call);
Verdict InterpretAutoCadPlot(Interpretation &call);
Verdict InterpretPrecompiledSetup(Interpretation &call);
Verdict InterpretViewpointCompressed(Interpretation &call);
Verdict InterpretFreelance(Interpretation &call);
Verdict InterpretMessageCatalog(Interpretation &call);
Verdict InterpretAdobeLinguistics(Interpretation &call);
Verdict InterpretHelpIndex(Interpretation &call);
Verdict InterpretNetscapeMessage(Interpretation &call);

// mail.cpp: Internet messages, mailboxes and web pages saved as MIME.
Verdict InterpretMailMessage(Interpretation &call);
// databases.cpp: dBASE, Paradox and Framework files, VisiCalc sheets.
Verdict InterpretDbaseTable(Interpretation &call);
Verdict InterpretDbaseForm(Interpretation &call);
Verdict InterpretDbaseIndex(Interpretation &call);
Verdict InterpretVisiCalc(Interpretation &call);
Verdict InterpretParadox(Interpretation &call);
Verdict InterpretFramework(Interpretation &call);
// desktop_files.cpp: Windows 3.x groups, PIFs, card files and calendars.
Verdict InterpretProgramGroup(Interpretation &call);
Verdict InterpretProgramInformation(Interpretation &call);
Verdict InterpretCardFile(Interpretation &call);
Verdict InterpretCalendar(Interpretation &call);
Verdict InterpretConfigurationText(Interpretation &call);   // config_texts.cpp
// source_code.cpp: program sources by their keywords.
Verdict InterpretSourceKeywords(Interpretation &call);
Verdict InterpretWideJavaScript(Interpretation &call);
Verdict InterpretJavaServerPage(Interpretation &call);
Verdict InterpretDefinitionFile(Interpretation &call);

// executable.cpp: DOS, Windows and OS/2 programs and their version resources.
Verdict InterpretExecutable(Interpretation &call);
Verdict InterpretDosProgram(Interpretation &call);
// archives.cpp: archives and wrappers.
Verdict InterpretMacBinary(Interpretation &call);
Verdict InterpretSeaArchive(Interpretation &call);
Verdict InterpretUuEncoded(Interpretation &call);
Verdict InterpretArcArchive(Interpretation &call);
Verdict InterpretPkZipSelfExtractor(Interpretation &call);
Verdict InterpretCabinet(Interpretation &call);
Verdict InterpretTar(Interpretation &call);
Verdict InterpretBinaryPropertyList(Interpretation &call);
Verdict InterpretHashDatabase(Interpretation &call);
Verdict InterpretZipSplitPiece(Interpretation &call);
// disk_images.cpp: disk and tape images.
Verdict InterpretBootSector(Interpretation &call);
Verdict InterpretTeleDisk(Interpretation &call);
Verdict InterpretVirtualHardDisk(Interpretation &call);
Verdict InterpretBackupTape(Interpretation &call);
Verdict InterpretMacintoshVolume(Interpretation &call);
// jpeg_tiff.cpp: JPEG streams and TIFF files with their camera tags.
Verdict InterpretJpeg(Interpretation &call);
Verdict InterpretTiff(Interpretation &call);
// mpeg_audio.cpp: MPEG audio frames and ID3 tags.
Verdict InterpretMpegAudio(Interpretation &call);
// icon_cursor.cpp: Windows icons and cursors (and the performance log that
// shares their first bytes).
Verdict InterpretIconOrCursor(Interpretation &call);
Verdict InterpretPng(Interpretation &call);                  // png.cpp
Verdict InterpretPcx(Interpretation &call);                  // pcx.cpp
Verdict InterpretTarga(Interpretation &call);                // targa.cpp
// runtime_data.cpp: COFF objects, Java key and time zone stores, code page
// tables.
Verdict InterpretCoffObject(Interpretation &call);
Verdict InterpretJavaTrustStore(Interpretation &call);
Verdict InterpretJavaTimeZoneDatabase(Interpretation &call);
Verdict InterpretCodePageTable(Interpretation &call);
// boot_records.cpp: master boot records of boot loaders.
Verdict InterpretMasterBootRecord(Interpretation &call);
Verdict InterpretSunRaster(Interpretation &call);            // sun_raster.cpp
// sound.cpp: sampled sound with a header of its own and headerless GSM frames.
Verdict InterpretSoundTool(Interpretation &call);
Verdict InterpretRawGsm(Interpretation &call);
Verdict InterpretSounder(Interpretation &call);
Verdict InterpretAudioVisualResearch(Interpretation &call);
Verdict InterpretVoiceMaster(Interpretation &call);
Verdict InterpretWiredForSound(Interpretation &call);
Verdict InterpretSoftwareToolworks(Interpretation &call);
Verdict InterpretTx16w(Interpretation &call);
Verdict InterpretGenericSample(Interpretation &call);
Verdict InterpretInterplaySound(Interpretation &call);
Verdict InterpretMacBinarySound(Interpretation &call);
Verdict InterpretCreativeVoice(Interpretation &call);        // creative_voice.cpp
Verdict InterpretSunAudio(Interpretation &call);             // sun_audio.cpp
// music_modules.cpp: tracker modules and FM synthesizer music.
Verdict InterpretSoundTracker(Interpretation &call);
Verdict InterpretCreativeMusic(Interpretation &call);
Verdict InterpretAdLibSong(Interpretation &call);
Verdict InterpretAdLibBank(Interpretation &call);
Verdict InterpretMultiTracker(Interpretation &call);
Verdict InterpretModuleTitle(Interpretation &call);
Verdict InterpretQuickTime(Interpretation &call);            // quicktime.cpp
Verdict InterpretQuickTimeImage(Interpretation &call);       // quicktime.cpp
Verdict InterpretMpegVideo(Interpretation &call);            // mpeg_video.cpp
// vector_pictures.cpp: PICT, OS/2 and GEM metafiles.
Verdict InterpretPict(Interpretation &call);
Verdict InterpretOs2Metafile(Interpretation &call);
Verdict InterpretGemMetafile(Interpretation &call);
// movies.cpp: Flash, Windows Media, NuppelVideo and GameCube movies.
Verdict InterpretShockwaveFlash(Interpretation &call);
Verdict InterpretWindowsMedia(Interpretation &call);
Verdict InterpretNuppelVideo(Interpretation &call);
Verdict InterpretGameCubeMovie(Interpretation &call);
Verdict InterpretTransportStream(Interpretation &call);     // transport_stream.cpp
// legacy_rasters.cpp: bilevel and early raster images held to their layout.
Verdict InterpretWirelessBitmap(Interpretation &call);
Verdict InterpretFirstPublisherArt(Interpretation &call);
Verdict InterpretJbig(Interpretation &call);
Verdict InterpretNeoChrome(Interpretation &call);
Verdict InterpretMacPaint(Interpretation &call);
Verdict InterpretPrintronixGraphics(Interpretation &call);
Verdict InterpretCmuWindowManagerBitmap(Interpretation &call);
Verdict InterpretMacBinaryMacPaint(Interpretation &call);
Verdict InterpretBinaryCgm(Interpretation &call);            // cgm.cpp
Verdict InterpretFaxGroup3(Interpretation &call);            // fax_g3.cpp
Verdict InterpretMachUniversal(Interpretation &call);        // mach_o.cpp
// chunk_files.cpp: RIFF, RIFX and IFF files and Standard MIDI files.
Verdict InterpretChunkFile(Interpretation &call);
// word_processing.cpp: Write and Word for DOS, IBM final-form text.
Verdict InterpretWordForDosOrWrite(Interpretation &call);
Verdict InterpretDcaFinalForm(Interpretation &call);
Verdict InterpretPdf(Interpretation &call);                  // pdf.cpp
Verdict InterpretWord6PreOle(Interpretation &call);          // word_processing.cpp
Verdict InterpretWordPerfect(Interpretation &call);          // wordperfect.cpp
// postscript_pjl.cpp: PostScript, EPS and printer job language streams.
Verdict InterpretPostScript(Interpretation &call);
Verdict InterpretPrinterJobLanguage(Interpretation &call);
// early_word_processors.cpp: MultiMate, WordStar, Samna, MASS-11, Ami Pro.
Verdict InterpretEndMarkedDocument(Interpretation &call);
Verdict InterpretWordStar(Interpretation &call);
Verdict InterpretWordStarForWindows(Interpretation &call);
Verdict InterpretMass11(Interpretation &call);
Verdict InterpretAmiPro(Interpretation &call);

// Raster images: one family per file.
Verdict InterpretMng(Interpretation &call);                  // png.cpp
Verdict InterpretJng(Interpretation &call);                  // png.cpp
Verdict InterpretMsPaint(Interpretation &call);              // dos_paint_images.cpp
Verdict InterpretGemPaint(Interpretation &call);             // dos_paint_images.cpp
Verdict InterpretPcPaint(Interpretation &call);              // dos_paint_images.cpp
Verdict InterpretFlic(Interpretation &call);                 // flic.cpp
Verdict InterpretXWindowDump(Interpretation &call);          // x_window_images.cpp
Verdict InterpretXBitmap(Interpretation &call);              // x_window_images.cpp
Verdict InterpretSgiImage(Interpretation &call);             // sgi_image.cpp
Verdict InterpretJpeg2000CodeStream(Interpretation &call);   // jpeg2000.cpp
Verdict InterpretPhotoCd(Interpretation &call);              // photo_cd.cpp
Verdict InterpretDirectDrawSurface(Interpretation &call);    // directdraw_surface.cpp
// editor_images.cpp: documents of image editors.
Verdict InterpretPhotoshop(Interpretation &call);
Verdict InterpretGimpImage(Interpretation &call);
Verdict InterpretPaintShopPro(Interpretation &call);
Verdict InterpretPaintNet(Interpretation &call);
// legacy_pictures.cpp: capture boards, paint programs and scientific images
// of the DOS, Atari, Amiga and UNIX eras.
Verdict InterpretDimensionHeader(Interpretation &call);
Verdict InterpretComputerEyesAnimation(Interpretation &call);
Verdict InterpretComputerEyesRaw(Interpretation &call);
Verdict InterpretXnViewFilter(Interpretation &call);
Verdict InterpretCyberPaintSequence(Interpretation &call);
Verdict InterpretOoglTransform(Interpretation &call);
Verdict InterpretKhorosImage(Interpretation &call);
Verdict InterpretPaperPortImage(Interpretation &call);
Verdict InterpretMultiPagePcx(Interpretation &call);

// The routine of a format number, or nullptr when the format has none.
Routine FindRoutine(int32_t format);

// Well-known format numbers that interpreters refine to.
inline constexpr int32_t kFormatGif = 4;
inline constexpr int32_t kFormatBmp = 5;
inline constexpr int32_t kFormatOs2Bitmap = 287;
inline constexpr int32_t kFormatWindowsCursor = 302;
inline constexpr int32_t kFormatPerformanceLog = 2206;
inline constexpr int32_t kFormatXml = 342;

}  // namespace zv::interp
