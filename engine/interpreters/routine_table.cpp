// The interpreter table: format number to routine. Several formats may share
// a routine, which then tells them apart by rec.nFormat. To add an
// interpreter, declare its routine in interpretation.h and add its rows here
// (the table must stay sorted by format number; the build checks it).
#include <algorithm>
#include <array>
#include <iterator>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {
namespace {

struct Row {
    int32_t format;
    Routine routine;
};

// A plain array: clang refuses to deduce a std::array of more than 256 rows.
constexpr Row kRoutines[] = {
    Row{3, InterpretTextFile},                  // Text File
    Row{4, InterpretGif},                       // Graphics Interchange Format
    Row{5, InterpretBmp},                       // MS Windows Bitmap (and headerless bitmaps)
    Row{6, InterpretChunkFile},                 // Amiga Interchange File Format Image
    Row{7, InterpretMsPaint},                   // MS Paint Bitmap
    Row{8, InterpretFlic},                      // AutoDesk Animator Flic
    Row{9, InterpretGemPaint},                  // GEM VDI Paint Image
    Row{10, InterpretPcPaint},                  // PC Paint/Pictor Page Image
    Row{11, InterpretPcx},                      // PC Paintbrush Bitmap
    Row{12, InterpretZipPackage},               // PKZip Archive (and zip-packaged documents)
    Row{13, InterpretMacBinary},                // MacBinary (Mac Data + Resource Fork)
    Row{14, InterpretCreativeVoice},            // Creative Voice Sound
    Row{15, InterpretDosProgram},               // DOS Program
    Row{16, InterpretSoundTracker},             // Amiga SoundTracker Music
    Row{17, InterpretMacBinarySound},           // Macintosh Sound + Resource Fork (MacBinary)
    Row{19, InterpretTarga},                    // Targa Bitmap Image
    Row{20, InterpretArcArchive},               // PK Pak Archive
    Row{23, InterpretAdLibSong},                // Ad-Lib Composer Music
    Row{25, InterpretChunkFile},                // Amiga IFF/8SVX Sound
    Row{28, InterpretSourceKeywords},           // BASIC Script/Source Code
    Row{30, InterpretDosProgram},               // DOS Program (Tiny)
    Row{39, InterpretCreativeMusic},            // Creative Music File
    Row{46, InterpretArcArchive},               // Arc Archive
    Row{58, InterpretDbaseTable},               // dBase III/III+/IV/FoxBase+/FoxPro Database
    Row{60, InterpretDbaseForm},                // dBase III+ Form
    Row{70, InterpretChunkFile},                // Lucas Arts Sound (SAD)
    Row{71, InterpretCreativeVoice},            // Lucas Arts Sound (SOU)
    Row{77, InterpretExecutable},               // MS Windows Program (32 bit)
    Row{87, InterpretGemMetafile},              // GEM Metafile Image
    Row{99, InterpretCabinet},                  // MS Windows Cabinet Archive
    Row{111, InterpretEarlyExcel},              // MS Excel Worksheet/Template (OLE), early records
    Row{112, InterpretTeleDisk},                // TeleDisk Archive
    Row{113, InterpretProgramGroup},            // MS Windows Program Group
    Row{114, InterpretIconOrCursor},            // MS Windows Icon
    Row{116, InterpretProgramInformation},      // MS Windows Program Information
    Row{117, InterpretCardFile},                // MS Windows Card File (Win NT)
    Row{122, InterpretEndMarkedDocument},       // MultiMate Document
    Row{126, InterpretCoffObject},              // Compiler Object
    Row{129, InterpretFirstPublisherArt},       // PFS: 1st Publisher Art Image
    Row{141, InterpretModuleTitle},             // Amiga ScreamTracker Music
    Row{146, InterpretTiff},                    // Tag Image File Format (Motorola)
    Row{150, InterpretDosScripts},              // Varnix for DOS Scripts
    Row{156, InterpretVoiceMaster},             // Voice Master Key Sound
    Row{157, InterpretWordPerfect},             // WordPerfect Document
    Row{158, InterpretWordPerfect},             // WordPerfect Macro
    Row{160, InterpretWordPerfect},             // WordPerfect Graphic Image
    Row{163, InterpretWordPerfect},             // WordPerfect File (General)
    Row{165, InterpretCalendar},                // MS Windows Calendar
    Row{166, InterpretChunkFile},               // MS Windows Wave Sound (Intel)
    Row{167, InterpretComputerEyesAnimation},   // ComputerEyes Animation
    Row{168, InterpretWiredForSound},           // Wired For Sound
    Row{169, InterpretChunkFile},               // Macromedia Director Movie (Macintosh)
    Row{171, InterpretPostScript},              // Encapsulated PostScript Document
    Row{172, InterpretPict},                    // Macintosh QuickDraw/PICT Image
    Row{173, InterpretDimensionHeader},         // HSI JPEG Picture
    Row{174, InterpretDimensionHeader},         // ColoRIX Image
    Row{175, InterpretDimensionHeader},         // Alpha Microsystems Bitmap
    Row{176, InterpretSgiImage},                // Silicon Graphics RGB Bitmap Image
    Row{177, InterpretDimensionHeader},         // AutoLogic Picture
    Row{178, InterpretDimensionHeader},         // ADEX ChromaGraph Image
    Row{179, InterpretXBitmap},                 // X11 BitMap
    Row{181, InterpretDimensionHeader},         // Erdas Image
    Row{182, InterpretDimensionHeader},         // Vivid Ray-Tracer Image
    Row{183, InterpretQuikLinkFax},             // QuikLink 2 Fax Document
    Row{184, InterpretDimensionHeader},         // Jovian Logic Video Capture Image
    Row{185, InterpretJpeg},                    // JPEG File Interchange Format Image
    Row{189, InterpretModuleTitle},             // Sound Blaster Instrument
    Row{190, InterpretDimensionHeader},         // Q0 Graphic Header
    Row{194, InterpretDimensionHeader},         // HSI Raw Picture
    Row{198, InterpretChunkFile},               // Simple Musical Score IFF MIDI
    Row{199, InterpretChunkFile},               // TextCraft Document
    Row{206, InterpretSunRaster},               // Sun Raster Image
    Row{210, InterpretDimensionHeader},         // Utah Raster Toolkit Image
    Row{212, InterpretChunkFile},               // Resource Interchange File Format (Intel)
    Row{215, InterpretWordForDosOrWrite},       // MS Write Document
    Row{217, InterpretWordForDosOrWrite},       // MS Word for DOS/Macintosh Document
    Row{218, InterpretXWindowDump},             // X Windows System Dump Image
    Row{223, InterpretPrinterEscapes},          // Printer Escape Codes/Output
    Row{224, InterpretAdLibBank},               // Ad-Lib Instrument Bank
    Row{228, InterpretChunkFile},               // ProWrite Document
    Row{231, InterpretModuleTitle},             // Dual Module Player Music
    Row{233, InterpretChunkFile},               // Interchange File Format
    Row{234, InterpretChunkFile},               // MS Audio/Visual Interleave (Intel)
    Row{235, InterpretModuleTitle},             // Digital Multi-Track Module/Song
    Row{236, InterpretQuickTime},               // QuickTime Movie
    Row{238, InterpretInterplaySound},          // Interplay Sound
    Row{240, InterpretChunkFile},               // Standard Midi Sequencer Music
    Row{245, InterpretMultiTracker},            // MultiTracker Module Music
    Row{246, InterpretMpegVideo},               // MPEG Animation
    Row{247, InterpretMpegVideo},               // Xing MPEG Animation
    Row{258, InterpretPdf},                     // Adobe Portable Document Format v1.0
    Row{261, InterpretSeaArchive},              // Sea Archive
    Row{262, InterpretStuffIt},                 // StuffIt Mac Archive
    Row{263, InterpretSoundTool},               // SoundTool Sound
    Row{264, InterpretAudioVisualResearch},     // Audio Visual Research Sound
    Row{265, InterpretSunAudio},                // NeXT/Sun/UNIX Sound
    Row{269, InterpretRtf},                     // MS Rich Text Format Document
    Row{274, InterpretCompoundDocument},        // MS Compound Document (OLE) (General)
    Row{276, InterpretSounder},                 // Sounder Sound
    Row{283, InterpretPkZipSelfExtractor},      // PKZip Self Extracting Archive
    Row{284, InterpretMacBinaryMacPaint},       // MacPaint Bitmap (MacBinary)
    Row{289, InterpretExecutable},              // MS Windows Program (WIN386)
    Row{290, InterpretExecutable},              // MS Windows Driver (16 bit)
    Row{291, InterpretExecutable},              // MS Windows Library (16 bit)
    Row{293, InterpretMacBinary},               // Mac PICT Image (MacBinary)
    Row{298, InterpretTiff},                    // Tag Image File Format (MacBinary)
    Row{301, InterpretPostScript},              // Adobe PostScript Document
    Row{302, InterpretIconOrCursor},            // MS Windows Cursor
    Row{307, InterpretSoftwareToolworks},       // Software Toolworks Sound
    Row{308, InterpretChunkFile},               // MS Windows Animated Cursor (Intel)
    Row{311, InterpretChunkFile},               // MS Midi Musical Instrument Song (Intel)
    Row{313, InterpretConfigurationText},       // MS Windows Registry Import File
    Row{315, InterpretHtml},                    // HyperText Markup Language
    Row{317, InterpretModuleTitle},             // Modular Sound File
    Row{319, InterpretMultiPagePcx},            // Paintbrush Multi-Page Fax Bitmap
    Row{321, InterpretTiff},                    // Tag Image File Format (Intel)
    Row{323, InterpretChunkFile},               // Audio IFF Sound
    Row{324, InterpretChunkFile},               // MS Multi-Media Movie
    Row{340, InterpretType1Font},               // Adobe PostScript Font (Binary)
    Row{342, InterpretXml},                     // Extensible Markup Language
    Row{346, InterpretPrecompiledSetup},        // Precompiled Setup Information
    Row{349, InterpretMpegAudio},               // MPEG Music File (+ID3v1 Tags)
    Row{351, InterpretBinaryCgm},               // Computer Graphics Metafile (Binary)
    Row{355, InterpretDefinitionFile},          // MS Visual C++ Definition File
    Row{357, InterpretTrueTypeFont},            // MS Windows True Type Font
    Row{358, InterpretPrinterFontMetrics},      // Adobe Printer Font Metrics
    Row{383, InterpretPaperPortImage},          // PaperPort Scanned Image
    Row{400, InterpretPhotoshop},               // Adobe PhotoShop Image
    Row{401, InterpretSourceKeywords},          // Java Script Source Code (ASCII)
    Row{408, InterpretPrinterJobLanguage},      // Printer Job Language Image
    Row{410, InterpretPostScript},              // Adobe PostScript Document (PJL)
    Row{429, InterpretShockwaveFlash},          // Shockwave Flash Object
    Row{443, InterpretXnViewFilter},            // XnView Filter
    Row{455, InterpretConfigurationText},       // Setup Information
    Row{456, InterpretConfigurationText},       // Initialization File
    Row{458, InterpretWordStar},                // WordStar Document
    Row{465, InterpretWordStarForWindows},      // WordStar for Windows
    Row{468, InterpretAdobeLinguistics},        // Adobe Linguistics File
    Row{525, InterpretWirelessBitmap},          // Wireless Bitmap
    Row{535, InterpretConfigurationText},       // MS Visual Interdev Cache
    Row{549, InterpretDbaseIndex},              // dBase Index
    Row{555, InterpretMacBinary},               // PageMaker 3.0 Document (MacBinary)
    Row{556, InterpretParadox},                 // Borland Paradox Primary Index
    Row{566, InterpretVisiCalc},                // VisiCalc Spreadsheet
    Row{568, InterpretParadox},                 // Borland Paradox Index
    Row{579, InterpretVirtualHardDisk},         // MS Virtual Server Hard Disk Image
    Row{589, InterpretMacBinary},               // Claris Impact Draw (MacBinary)
    Row{595, InterpretBdfFont},                 // Glyph Bitmap Distribution Format Font
    Row{631, InterpretChunkFile},               // Corel Metafile Exchange Image (Intel)
    Row{636, InterpretCodePageTable},           // Code Page Translation File
    Row{643, InterpretMacBinary},               // Claris Works Document (MacBinary)
    Row{644, InterpretMacBinary},               // Claris Draw Image (MacBinary)
    Row{703, InterpretMailMessage},             // Internet Message
    Row{705, InterpretMacBinary},               // Adobe PostScript Font (MacBinary)
    Row{714, InterpretFaxGroup3},               // Facsimile Group 3 Image
    Row{723, InterpretDcaFinalForm},            // IBM DCA Final Form Text
    Row{724, InterpretMacBinary},               // Freehand 5 Drawing (MacBinary)
    Row{746, InterpretFramework},               // Framework II Database
    Row{747, InterpretFramework},               // Framework III Database
    Row{771, InterpretRawGsm},                  // Raw GSM 6.10 Audio Stream
    Row{813, InterpretJavaServerPage},          // Java Server Page
    Row{827, InterpretChunkFile},               // TV Paint Image
    Row{845, InterpretChunkFile},               // LightWave 3D Object
    Row{847, InterpretChunkFile},               // LightWave 3D Scene
    Row{862, InterpretMailMessage},             // Berkeley UNIX Mailbox Format
    Row{869, InterpretOs2Metafile},             // OS/2 Presentation Manager Metafile
    Row{881, InterpretMng},                     // Multi-Image Network Graphics Animation
    Row{893, InterpretNeoChrome},               // NeoChrome Bitmap Image
    Row{923, InterpretMacBinary},               // PageMaker 6.5 Publication (MacBinary)
    Row{932, InterpretPhotoCd},                 // Kodak Photo CD Image
    Row{942, InterpretOpenPgpSignature},        // Pretty Good Privacy Key/Signature/Data
    Row{960, InterpretAutoCadPlot},             // AutoCAD Plot Drawing
    Row{963, InterpretMacBinary},               // PageMaker 5.0 Document (MacBinary)
    Row{964, InterpretMacBinary},               // PageMaker 6.0 Document (MacBinary)
    Row{965, InterpretPng},                     // Portable Network Graphics Bitmap
    Row{966, InterpretMacPaint},                // MacPaint Bitmap
    Row{976, InterpretFreelance},               // Lotus Freelance Graphics 97 File
    Row{981, InterpretPrintronixGraphics},      // Printronix Graphics File
    Row{997, InterpretQuickTimeImage},          // QuickTime Image
    Row{1027, InterpretAmiPro},                 // AMI Professional Document / Styles
    Row{1029, InterpretMacBinary},              // Macintosh Bitmap Display Font (MacBinary)
    Row{1034, InterpretChunkFile},              // Sculpt3D Scene Model
    Row{1060, InterpretXml},                    // Standard Generalized Markup Language
    Row{1061, InterpretSgiObject},              // Silicon Graphics Object
    Row{1067, InterpretMacBinary},              // Macromedia Director Resources (MacBinary)
    Row{1087, InterpretTar},                    // Tape Archive File
    Row{1090, InterpretChunkFile},              // PureVoice Audio
    Row{1103, InterpretTx16w},                  // Yamaha TX16W Wave Sound
    Row{1109, InterpretUuEncoded},              // UU-Encoded File
    Row{1119, InterpretKhorosImage},            // Khoros Visualization Image
    Row{1125, InterpretChunkFile},              // VoxWare MetaVoice Encoded Audio
    Row{1198, InterpretComPlusLibrary},         // MS Windows COM+ Library
    Row{1212, InterpretMpegVideo},              // DVD MPEG2 Video Object File
    Row{1213, InterpretMasterBootRecord},       // DOS Master Boot Record (MBR)
    Row{1214, InterpretSourceKeywords},         // MS Visual BASIC Source Code
    Row{1234, InterpretConfigurationText},      // WBEM Managed Object Format
    Row{1235, InterpretConfigurationText},      // Character Set View
    Row{1239, InterpretMpegAudio},              // MPEG Music File (+ID3v2 Tags)
    Row{1242, InterpretUtf16Text},              // Text File: Unicode/DoubleByte/UTF-16LE
    Row{1245, InterpretMacintoshVolume},        // Macintosh Disk Image
    Row{1254, InterpretTextFile},               // Text File (UTF-8)
    Row{1259, InterpretWindowsMedia},           // MS Windows Media Active Stream
    Row{1264, InterpretSvg},                    // Scalable Vector Graphics Image
    Row{1272, InterpretZipSplitPiece},          // PKZip Archive Split File
    Row{1305, InterpretPaintShopPro},           // Paint Shop Pro Image
    Row{1331, InterpretPdf},                    // Adobe Portable Document (MacBinary)
    Row{1332, InterpretJpeg},                   // JPEG File Interchange Format + MAC Resource Fork
    Row{1349, InterpretDbaseTable},             // FoxPro/RealMedia CD Tracks Database
    Row{1367, InterpretGenericSample},          // Generic Sound Sample
    Row{1376, InterpretHashDatabase},           // Varnix Hash Code Database
    Row{1418, InterpretJavaTimeZoneDatabase},   // Java Runtime Environment Time Zone Inf
    Row{1421, InterpretJavaTrustStore},         // Java Runtime Environment Certification
    Row{1441, InterpretLanalyzerTrace},         // Novell LANalyzer Capture
    Row{1452, InterpretOpenPgpKeyring},         // Pretty Good Privacy Public Keyring
    Row{1463, InterpretBackupTape},             // MS SQL Server Database Tape Backup
    Row{1465, InterpretConfigurationText},      // MS Visual J++ Project
    Row{1473, InterpretBootSector},             // Floppy Disk Image / MBR (FAT12)
    Row{1483, InterpretChunkFile},              // Electric Image 3D Image
    Row{1515, InterpretAbiWordCompressed},      // AbiWord Compressed Document
    Row{1522, InterpretChunkFile},              // Amiga IFF/16SVX Sound
    Row{1543, InterpretComputerEyesRaw},        // ComputerEyes Raw Image
    Row{1549, InterpretCmuWindowManagerBitmap},  // MS Windows CMU Manager Bitmap
    Row{1561, InterpretMpegAudio},              // AlbumWrap Music Archive
    Row{1602, InterpretChunkFile},              // Amiga SoundTracker Music
    Row{1657, InterpretJbig},                   // JBIG Raster Bitmap
    Row{1659, InterpretJng},                    // JPEG Network Graphic Bitmap
    Row{1660, InterpretJpeg2000CodeStream},     // JPEG-2000 Code Stream Bitmap
    Row{1693, InterpretChunkFile},              // Audio IFF Compressed Sound
    Row{1710, InterpretChunkFile},              // DAKX Compressed Audio
    Row{1714, InterpretChunkFile},              // Low Bitrate Packer Compressed Audio
    Row{1717, InterpretChunkFile},              // Computerized Speech Lab Audio
    Row{1721, InterpretChunkFile},              // ReCycled Audio Loop Export File
    Row{1731, InterpretMacBinary},              // Macintosh Program (MacBinary)
    Row{1732, InterpretMacBinary},              // Encapsulated PostScript Document (MacBinary)
    Row{1733, InterpretMacBinary},              // JPEG File Interchange Format Image (MacBinary)
    Row{1734, InterpretMacBinary},              // Text File (MacBinary)
    Row{1735, InterpretMacBinary},              // PKZip Archive (MacBinary)
    Row{1736, InterpretMacBinary},              // SciTex ContinuousTone Image(MacBinary)
    Row{1737, InterpretMacBinary},              // MS Windows Wave Sound (MacBinary)
    Row{1738, InterpretMacBinary},              // WordPerfect Document (MacBinary)
    Row{1739, InterpretMacBinary},              // Adobe PhotoShop Image (MacBinary)
    Row{1740, InterpretMacBinary},              // MS Works Database (MacBinary)
    Row{1741, InterpretMacBinary},              // MS Works Spreadsheet (MacBinary)
    Row{1742, InterpretMacBinary},              // MS Works Document (MacBinary)
    Row{1743, InterpretMacBinary},              // MS Spell Checker Dictionary (MacBinary)
    Row{1744, InterpretMacBinary},              // AutoCAD Drawing (MacBinary)
    Row{1745, InterpretMacBinary},              // Freehand 3 Drawing (MacBinary)
    Row{1746, InterpretMacBinary},              // FileMaker Pro File (MacBinary)
    Row{1747, InterpretMacBinary},              // Graphics Interchange Format (MacBinary)
    Row{1748, InterpretMacBinary},              // QuickTime Movie (MacBinary)
    Row{1749, InterpretMacBinary},              // MPEG Music File (MacBinary)
    Row{1750, InterpretMacBinary},              // MPEG Animation (MacBinary)
    Row{1751, InterpretMacBinary},              // MacWrite Pro Document (MacBinary)
    Row{1752, InterpretMacBinary},              // Macromedia Director Movie (MacBinary)
    Row{1753, InterpretMacBinary},              // MacWrite II Document (MacBinary)
    Row{1754, InterpretMacBinary},              // MacWrite II Model (MacBinary)
    Row{1755, InterpretMacBinary},              // Write Now Document (MacBinary)
    Row{1756, InterpretMacBinary},              // MS Rich Text Format Document (MacBinary)
    Row{1757, InterpretMacBinary},              // StuffIt Mac Archive (MacBinary)
    Row{1758, InterpretMacBinary},              // MS PowerPoint Slides (MacBinary)
    Row{1759, InterpretMacBinary},              // Shockwave Flash Object (MacBinary)
    Row{1760, InterpretMacBinary},              // MS Word Template (MacBinary)
    Row{1761, InterpretMacBinary},              // MS Word for Mac Document (MacBinary)
    Row{1762, InterpretMacBinary},              // MacWrite Document (MacBinary)
    Row{1763, InterpretMacBinary},              // MS Word Printer Definition (MacBinary)
    Row{1764, InterpretMacBinary},              // Quark XPress Document (MacBinary)
    Row{1765, InterpretMacBinary},              // Quark XPress Template (MacBinary)
    Row{1766, InterpretMacBinary},              // MS Excel Spreadsheet (MacBinary)
    Row{1767, InterpretMacBinary},              // Binary Data (Unknown Source) (MacBinary)
    Row{1768, InterpretMacBinary},              // Mac Draw Image (MacBinary)
    Row{1769, InterpretMacBinary},              // Mac Draw Pro Image (MacBinary)
    Row{1770, InterpretMacBinary},              // Flash Movie (MacBinary)
    Row{1771, InterpretMacBinary},              // HyperText Markup Language (MacBinary)
    Row{1772, InterpretMacBinary},              // Extensible Markup Language (MacBinary)
    Row{1773, InterpretMacBinary},              // SimpleText Document (MacBinary)
    Row{1774, InterpretMacBinary},              // Disk Doubler Archive (MacBinary)
    Row{1775, InterpretMacBinary},              // MS Internet Connect Wizard (MacBinary)
    Row{1776, InterpretMacBinary},              // MS Internet Explorer Shortcut (MacBinary)
    Row{1777, InterpretMacBinary},              // Adobe Illustrator Drawing (MacBinary)
    Row{1778, InterpretMacBinary},              // MS Windows Bitmap (MacBinary)
    Row{1779, InterpretMacBinary},              // Claris Impact Template (MacBinary)
    Row{1780, InterpretMacBinary},              // Macintosh System File (MacBinary)
    Row{1781, InterpretMacBinary},              // Macintosh Control Panel (MacBinary)
    Row{1782, InterpretMacBinary},              // Macintosh Extension (MacBinary)
    Row{1783, InterpretMacBinary},              // Macintosh Finder (MacBinary)
    Row{1784, InterpretMacBinary},              // Macintosh Font Suitcase (MacBinary)
    Row{1785, InterpretMacBinary},              // Macintosh System Suitcase (MacBinary)
    Row{1786, InterpretMacBinary},              // Macintosh Alias (MacBinary)
    Row{1787, InterpretMacBinary},              // Macintosh Shared Library (MacBinary)
    Row{1788, InterpretMacBinary},              // Macintosh Resource File (MacBinary)
    Row{1789, InterpretMacBinary},              // Macintosh Desk Accessory (MacBinary)
    Row{1790, InterpretMacBinary},              // Macintosh True Type Font (MacBinary)
    Row{1791, InterpretMacBinary},              // Macintosh Keyboard Layout (MacBinary)
    Row{1792, InterpretMacBinary},              // Macintosh Sound (MacBinary)
    Row{1793, InterpretMacBinary},              // Disk Copy Disk Image (MacBinary)
    Row{1794, InterpretMacBinary},              // Midi Sequencer Music (MacBinary)
    Row{1795, InterpretMacBinary},              // StuffIt Self-Extrc Archive (MacBinary)
    Row{1796, InterpretMacBinary},              // Compact Pro Self-Ext Arch (MacBinary)
    Row{1797, InterpretMacBinary},              // BinHex Archive (MacBinary)
    Row{1798, InterpretMacBinary},              // Palm OS Database (MacBinary)
    Row{1799, InterpretMacBinary},              // Palm OS Application Data (MacBinary)
    Row{1800, InterpretMacBinary},              // Compactor Pro Archive (MacBinary)
    Row{1801, InterpretMacBinary},              // Macintosh Disk Image (MacBinary)
    Row{1803, InterpretSourceKeywords},         // Assembly Source Code File
    Row{1809, InterpretMacBinary},              // PageMaker 4.0 Document (MacBinary)
    Row{1811, InterpretTnef},                   // MS Outlook Rich Text Formatted Message
    Row{1819, InterpretChunkFile},              // Amiga Metafile Format
    Row{1826, InterpretChunkFile},              // DjVu Document Image
    Row{1859, InterpretGimpImage},              // GIMP Image
    Row{1910, InterpretMailMessage},            // MIME HTML Web Page Archive
    Row{1985, InterpretPaintNet},               // Paint.NET Image
    Row{2098, InterpretChunkFile},              // 4X Movie Format
    Row{2104, InterpretMpegVideo},              // ProgDVBR MPEG2 Video
    Row{2105, InterpretChunkFile},              // Wing Commander III MVE Movie
    Row{2141, InterpretCyberPaintSequence},     // Cyber Paint Sequence Image
    Row{2149, InterpretViewpointCompressed},    // Viewpoint Scene Attributes (compressed)
    Row{2150, InterpretViewpointCompressed},    // Viewpoint Library (compressed)
    Row{2151, InterpretViewpointCompressed},    // Viewpoint Executable (compressed)
    Row{2152, InterpretViewpointCompressed},    // Viewpoint Java Script (compressed)
    Row{2206, InterpretIconOrCursor},           // Windows Binary Performance Log (Win2K)
    Row{2275, InterpretChunkFile},              // LightWave 3D FPBM Image
    Row{2278, InterpretChunkFile},              // Provector 2D Image
    Row{2280, InterpretGemMetafile},            // GEM Metafile Image (Motorola)
    Row{2281, InterpretGemMetafile},            // GEM Metafile Image (Intel)
    Row{2290, InterpretChunkFile},              // Cinema 4D V4 Data
    Row{2293, InterpretChunkFile},              // Imagine 3D Object
    Row{2313, InterpretTar},                    // GNU TAR Archive
    Row{2314, InterpretTar},                    // Opengroup/POSIX TAR Archive
    Row{2315, InterpretChunkFile},              // Pagestream Document
    Row{2318, InterpretGnuInfo},                // GNU Info Hypertext Document
    Row{2325, InterpretChunkFile},              // Aegis Animation
    Row{2329, InterpretXml},                    // Extensible Markup Language (UTF-16BE)
    Row{2330, InterpretXml},                    // Extensible Markup Language (UTF-16LE)
    Row{2331, InterpretXml},                    // Extensible Markup Language (UTF-8)
    Row{2335, InterpretVirtualHardDisk},        // MS Virtual PC Hard Disk Image
    Row{2345, InterpretUtf16Text},              // Text File (UTF-16BE)
    Row{2365, InterpretChunkFile},              // Gmini Firmware Update
    Row{2397, InterpretExecutable},             // OS/2 Library (32 bit)
    Row{2422, InterpretSunAudio},               // DEC Sound
    Row{2423, InterpretIsoMedia},               // MPEG 4 Animation (ISO base media)
    Row{2424, InterpretTransportStream},        // MPEG 2 Transport Stream
    Row{2557, InterpretOoglTransform},          // Object Oriented Graphics Library: 4x4 Transformation
    Row{2574, InterpretChunkFile},              // DOS Sound Interface Kit Module Music
    Row{2580, InterpretChunkFile},              // Protracker 3 Module Music
    Row{2586, InterpretChunkFile},              // MAUD Audio Sample
    Row{2593, InterpretChunkFile},              // Turbo Silver 24bit RGB Image
    Row{2594, InterpretChunkFile},              // Turbo Silver 12bit RGB Image
    Row{2597, InterpretChunkFile},              // Corel Draw Raster (Motorola)
    Row{2599, InterpretChunkFile},              // MS Audio/Visual Interleave (Motorola)
    Row{2601, InterpretChunkFile},              // Fanta Vision Movie (IFF)
    Row{2623, InterpretChunkFile},              // Akai S5000/S6000 MIDI Keyboard Sample
    Row{2627, InterpretPgpSignature},           // Pretty Good Privacy Signature (ASCII)
    Row{2629, InterpretChunkFile},              // Amiga Contiguous Bitmap
    Row{2630, InterpretChunkFile},              // Framer Animation
    Row{2631, InterpretChunkFile},              // Common Musical Score
    Row{2632, InterpretChunkFile},              // Flow Document
    Row{2633, InterpretChunkFile},              // MathVision Matrix
    Row{2634, InterpretChunkFile},              // IFF 3D Object
    Row{2635, InterpretChunkFile},              // Program Traceback
    Row{2636, InterpretChunkFile},              // Image Professional Compressed Bitmap
    Row{2637, InterpretChunkFile},              // Deluxe Paint Perspective Move
    Row{2638, InterpretChunkFile},              // IFF Sound Sample
    Row{2639, InterpretChunkFile},              // ASDG Split File
    Row{2640, InterpretChunkFile},              // ToolMaker User Interface Design
    Row{2641, InterpretChunkFile},              // QED Symbolic Math Data Structure
    Row{2642, InterpretChunkFile},              // IFF Tracker Song
    Row{2643, InterpretChunkFile},              // IFF YUV Image
    Row{2652, InterpretChunkFile},              // IFF Retargetable Graphic Image
    Row{2653, InterpretChunkFile},              // Audio Manager Module (RIFF)
    Row{2658, InterpretChunkFile},              // AXS Realtime Analog Synthesizer Module
    Row{2675, InterpretBootSector},             // Floppy Disk Image / MBR (FAT16)
    Row{2676, InterpretBootSector},             // Hard Disk Image/MBR (FAT12)
    Row{2677, InterpretBootSector},             // Hard Disk Image/MBR (FAT16)
    Row{2678, InterpretBootSector},             // Hard Disk Image/MBR (FAT32)
    Row{2679, InterpretBootSector},             // Hard Disk Image/MBR (NTFS)
    Row{2680, InterpretBootSector},             // Hard Disk Image/MBR (Linux)
    Row{2699, InterpretChunkFile},              // MTV Movie
    Row{2727, InterpretBackupTape},             // MS Windows Backup Utility Tape Image
    Row{2729, InterpretWideOrEbcdicText},       // Extended Binary Coded Decimal Interchange Code
    Row{2732, InterpretMachUniversal},          // Fat Binary
    Row{2733, InterpretWideOrEbcdicText},       // Text File (UTF-32LE)
    Row{2734, InterpretWideOrEbcdicText},       // Text File (UTF-32BE)
    Row{2738, InterpretWord6PreOle},            // MS Word 6.0/95 Document (pre-OLE)
    Row{2746, InterpretMass11},                 // MASS-11 Export Document
    Row{2747, InterpretMass11},                 // MASS-11 Native Document
    Row{2762, InterpretDbaseTable},             // MS Visual FoxPro Database
    Row{2766, InterpretEndMarkedDocument},      // Samna Word Document
    Row{2773, InterpretPcFileIndex},            // PC File Index
    Row{2789, InterpretTiff},                   // Canon Digital Camera RAW Image (CR)
    Row{2793, InterpretDirectDrawSurface},      // DirectDraw Surface
    Row{2801, InterpretWindowsFont},            // MS Font File
    Row{2826, InterpretBinaryPropertyList},     // Binary Property List
    Row{2830, InterpretXml},                    // HyperText Markup Language (UTF-16LE)
    Row{3002, InterpretParadox},                // Borland Paradox Database
    Row{3006, InterpretCompoundDocument},       // MS Works Database 3 for Windows
    Row{3093, InterpretMessageCatalog},         // GNU Message Catalog (Intel)
    Row{3094, InterpretMessageCatalog},         // GNU Message Catalog (Motorola)
    Row{3099, InterpretMcrypt25},               // MCrypt 2.5 Encrypted Data
    Row{3100, InterpretMcrypt22},               // MCrypt 2.2 Encrypted Data
    Row{3150, InterpretDbaseTable},             // dBase III+/FoxBase+ Database (with memo)
    Row{3151, InterpretDbaseTable},             // FoxBase Database
    Row{3152, InterpretDbaseTable},             // dBase IV Database
    Row{3153, InterpretDbaseTable},             // dBase V Database
    Row{3154, InterpretDbaseTable},             // dBase IV Database (with memo)
    Row{3155, InterpretDbaseTable},             // dBase IV Database (with SQL table)
    Row{3156, InterpretDbaseTable},             // FlagShip Database (with memo)
    Row{3172, InterpretStlText},                // 3D Systems Stereolithography CAD Image (ASCII)
    Row{3196, InterpretGameCubeMovie},          // Nintendo Game Cube Movie
    Row{3197, InterpretNuppelVideo},            // MythTV NuppelVideo
    Row{3242, InterpretGringotts},              // Gringotts Encrypted Data
    Row{3244, InterpretChunkFile},              // LightWave 3D Layered Object
    Row{3245, InterpretChunkFile},              // Real 3D Rendering
    Row{3246, InterpretChunkFile},              // YAFA animation
    Row{3247, InterpretChunkFile},              // Super Smooth Animation
    Row{3248, InterpretChunkFile},              // IFF Raster Font
    Row{3249, InterpretChunkFile},              // IFF Vector Font
    Row{3250, InterpretChunkFile},              // Macintosh IFF Picture
    Row{3251, InterpretChunkFile},              // Deluxe Video Construction Set Video
    Row{3252, InterpretChunkFile},              // Uhuru Sound Software Voice
    Row{3253, InterpretChunkFile},              // Uhuru Sound Software Musical Score
    Row{3409, InterpretHelpIndex},              // Interface Builder Help Index (binary)
    Row{3563, InterpretNetscapeMessage},        // Netscape Email Message
    Row{3758, InterpretChunkFile},              // Macromedia Director Cast
    Row{3917, InterpretMatlabData},             // MATLAB Variables Binary Data
    Row{3940, InterpretChunkFile},              // Sound Smith Sound
    Row{3941, InterpretChunkFile},              // Music Construction Set Instrument
    Row{3942, InterpretChunkFile},              // Music Construction Set Song
    Row{3969, InterpretChunkFile},              // Resource Interchange File Format (Motorola)
    Row{4034, InterpretChunkFile},              // Digital Sheet Music (Intel)
    Row{4104, InterpretBootSector},             // Hard Disk Image/MBR
    Row{4109, InterpretHtml},                   // HyperText Markup Language 5
    Row{4195, InterpretWideJavaScript},         // Java Script Source Code (Unicode)
    Row{4438, InterpretRecycledFileReference},  // MS Windows Recycled File Reference
    Row{4505, InterpretSwishMovie},             // SWiSH Max Multimedia Effects
    Row{4591, InterpretVmwareCachedData},       // VMware Cached Application Data
    Row{4721, InterpretScmLog},                 // MS Windows Service Control Manager Log
};

constexpr bool SortedAndUnique() {
    for (std::size_t i = 1; i < std::size(kRoutines); ++i)
        if (kRoutines[i - 1].format >= kRoutines[i].format) return false;
    return true;
}
static_assert(SortedAndUnique(), "interpreter rows must be sorted by format number, each format once");
static_assert(kRoutines[0].format > 0 && kRoutines[std::size(kRoutines) - 1].format < ZV_FORMAT_COUNT);

}  // namespace

Routine FindRoutine(int32_t format) {
    const auto it = std::lower_bound(std::begin(kRoutines), std::end(kRoutines), format,
                                     [](const Row &row, int32_t f) { return row.format < f; });
    return it != std::end(kRoutines) && it->format == format ? it->routine : nullptr;
}

}  // namespace zv::interp
