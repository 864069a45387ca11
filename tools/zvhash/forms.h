// The input forms, recognised by their first line (or, for an SQLite
// database, by its file header), never by the name of the file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zv::zvhash {

enum class InputForm {
    Empty,                  // no first line at all
    Unknown,
    NsrlFileList,           // NSRL RDS file list, "NSRLProd.txt" beside it
    Md5List,                // "HASH" list of MD5 values
    HashKeeperHash,         // HashKeeper hash file (".hsh")
    HashKeeperDescription,  // HashKeeper description (".hke") of a hash file
    NsrlSqlite,             // NSRL RDS version 3: an SQLite database
};

// Column lines of the text forms, without their line ends. The HashKeeper
// spelling "authenicated_flag" is the one real files carry.
inline constexpr std::string_view kNsrlColumns =
    R"("SHA-1","MD5","CRC32","FileName","FileSize","ProductCode","OpSystemCode","SpecialCode")";
inline constexpr std::string_view kMd5ListLine = "HASH";
inline constexpr std::string_view kHashKeeperHashColumns =
    R"("file_id","hashset_id","file_name","directory","hash","file_size","date_modified","time_modified","time_zone","comments","date_accessed","time_accessed")";
inline constexpr std::string_view kHashKeeperDescriptionColumns =
    R"("hashset_id","name","vendor","package","version","authenicated_flag","notable_flag","initials","num_of_files","description","date_loaded")";
inline constexpr std::string_view kNsrlProductColumns =
    R"("ProductCode","ProductName","ProductVersion","OpSystemCode","MfgCode","Language","ApplicationType")";
inline constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};

// How many bytes of the start of a file the recognition needs at most.
inline constexpr std::size_t kRecognitionBytes = 1024;

// The first line of a text (without LF or CR LF); the whole text when it
// holds no line feed.
std::string_view FirstLine(std::string_view text);

InputForm RecognizeForm(std::span<const uint8_t> firstBytes);

}  // namespace zv::zvhash
