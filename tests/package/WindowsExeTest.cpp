// swapmeter.exe as the zip holds it, read back the way Windows reads it: its
// PE header, its version information (GetFileVersionInfoW) and its manifest
// (the activation context Windows makes of it). Runs under wine, in the
// folder where the windows_zip fixture unpacked the zip.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The narrow path serves the file stream and the failure messages, and the wide copy the Windows
// calls. The copy is made from this string, so it has to be defined after it.
const std::string exePath = SWAPMETER_UNPACKED_EXE;
// Turns each char into one wchar_t with no code page conversion, so the path has to be plain
// ASCII.
const std::wstring exePathW(exePath.begin(), exePath.end());

// CREATEPROCESS_MANIFEST_RESOURCE_ID and RT_MANIFEST, which <windows.h>
// spells as narrow strings without UNICODE.
const wchar_t* const manifestId = MAKEINTRESOURCEW(1);
// Both are small integers carried in pointer type, as the resource functions expect. They must not
// be dereferenced or printed as strings.
const wchar_t* const manifestType = MAKEINTRESOURCEW(24);

// A file that cannot be opened gives an empty vector, not an error, so callers must check:
// ntHeaders by the signatures, the embedded manifest's test by an assertion.
std::vector<char> readFile(const std::string& path)
{
    // Text mode on Windows would fold CR LF into LF and stop at a Ctrl-Z byte, which would shift
    // the header offsets and spoil the manifest comparison.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::wstring widen(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The Windows versions a manifest can name, by their supportedOS ids.
struct WindowsVersion {
    const char* name;
    GUID id;
    // Compared with the subsystem version in the PE header, major first, then minor.
    WORD major, minor;
};
// The manifest must list exactly these ids, so a row added or removed here needs the same change
// in the manifest. The order of rows is free, as the search for the oldest compares versions.
constexpr WindowsVersion windowsVersions[] = {
    {"Vista", {0xe2011457, 0x1546, 0x43c5, {0xa5, 0xfe, 0x00, 0x8d, 0xee, 0xe3, 0xd3, 0xf0}}, 6, 0},
    {"7", {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}}, 6, 1},
    {"8", {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}}, 6, 2},
    {"8.1", {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}}, 6, 3},
    {"10 and 11", {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}}, 10, 0},
};

// Returns a value, so it can only use EXPECT, not ASSERT. Whatever goes wrong, the caller gets a
// zeroed header, whose fields then fail their own checks too. The 64-bit layout is assumed; the
// caller's Machine check confirms it.
IMAGE_NT_HEADERS64 ntHeaders(const std::vector<char>& image)
{
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS64 nt{};
    if (image.size() >= sizeof dos)
        std::memcpy(&dos, image.data(), sizeof dos);
    EXPECT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE) << exePath << " is no PE image";
    const auto at = static_cast<std::size_t>(dos.e_lfanew);
    // The header's offset comes from the file itself. One too close to the end copies nothing, and
    // the zero signature fails the check below.
    if (dos.e_magic == IMAGE_DOS_SIGNATURE && at + sizeof nt <= image.size())
        std::memcpy(&nt, image.data() + at, sizeof nt);
    EXPECT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    return nt;
}

// The activation context Windows makes from the exe's manifest at start-up.
class Manifest {
public:
    // Lets Windows parse the manifest rather than reading its XML here. A manifest it rejects
    // leaves an invalid handle, so each test asserts valid() before it queries anything.
    Manifest()
    {
        ACTCTXW request{};
        request.cbSize = sizeof request;
        // Tells Windows that lpResourceName is filled in; the members without a flag stay zero.
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = exePathW.c_str();
        request.lpResourceName = manifestId;
        _context = CreateActCtxW(&request);
    }
    ~Manifest()
    {
        if (valid())
            ReleaseActCtx(_context);
    }
    // A copy would release the same handle twice.
    Manifest(const Manifest&) = delete;
    Manifest& operator=(const Manifest&) = delete;

    // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, so a test for null would miss it.
    bool valid() const { return _context != INVALID_HANDLE_VALUE; }

    // A windowsSettings element's text, "" when it is absent.
    std::wstring setting(const wchar_t* xmlNamespace, const wchar_t* name) const
    {
        // A value too long for this buffer makes the query fail, and so reads as "" just like an
        // absent one.
        wchar_t text[256] = {};
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, _context, xmlNamespace, name, text, std::size(text), &written))
            return {};
        return text;
    }

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel() const
    {
        // Stays zeroed if the query fails. Zero is the unspecified run level, so the caller's
        // comparison with "as invoker" fails as well.
        ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION info{};
        EXPECT_TRUE(QueryActCtxW(0, _context, nullptr, RunlevelInformationInActivationContext, &info,
                                 sizeof info, nullptr))
            << GetLastError();
        return info;
    }

    std::vector<GUID> supportedOs() const
    {
        SIZE_T needed = 0;
        // Asks only for the size. With no buffer the call is bound to fail, so its result is not
        // looked at.
        QueryActCtxW(0, _context, nullptr, CompatibilityInformationInActivationContext, nullptr, 0, &needed);
        // At least a DWORD, so that copying the count below stays inside the buffer even when no
        // size came back.
        std::vector<char> buffer(std::max<SIZE_T>(needed, sizeof(DWORD)));
        SIZE_T written = 0;
        if (!QueryActCtxW(0, _context, nullptr, CompatibilityInformationInActivationContext, buffer.data(),
                          buffer.size(), &written)) {
            ADD_FAILURE() << "QueryActCtxW(compatibility): " << GetLastError();
            return {};
        }
        DWORD count = 0;
        std::memcpy(&count, buffer.data(), sizeof count);
        // Windows 10 1903 gave each element a MaxVersionTested, which
        // mingw-w64's headers lack; wine 8 answers in that form too.
        struct LongElement {
            GUID Id;
            ACTCTX_COMPATIBILITY_ELEMENT_TYPE Type;
            ULONGLONG MaxVersionTested;
        };
        struct LongInformation {
            DWORD ElementCount;
            LongElement Elements[1];
        };
        // The number of bytes written tells the two forms apart. A long element takes 32 bytes
        // after an 8-byte start, a short one 20 after 4: five elements make 168 bytes or 104. With
        // no elements the choice does not matter, as the loop never runs.
        const bool longForm = written >= offsetof(LongInformation, Elements) + count * sizeof(LongElement);
        const std::size_t first = longForm ? offsetof(LongInformation, Elements)
                                           : offsetof(ACTIVATION_CONTEXT_COMPATIBILITY_INFORMATION, Elements);
        const std::size_t stride = longForm ? sizeof(LongElement) : sizeof(COMPATIBILITY_CONTEXT_ELEMENT);
        std::vector<GUID> ids;
        // Stops at the last element that lies wholly within the bytes written, whatever the count
        // claims.
        for (DWORD i = 0; i < count && first + (i + 1) * stride <= written; ++i) {
            // Id and Type open both forms in the same order, so the short struct reads either;
            // only the stride differs.
            COMPATIBILITY_CONTEXT_ELEMENT element{};
            std::memcpy(&element, buffer.data() + first + i * stride, sizeof element);
            // The list can also hold entries that are not supportedOS ids.
            if (element.Type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS)
                ids.push_back(element.Id);
        }
        return ids;
    }

private:
    HANDLE _context;
};

TEST(WindowsExe, HeaderNamesTheOldestWindowsTheManifestListsAndNoBuildTime)
{
    const IMAGE_NT_HEADERS64 nt = ntHeaders(readFile(exePath));
    // Header fields are WORDs and DWORDs; unsigned long holds both, so one table does for all.
    const struct {
        const char* field;
        unsigned long actual, expected;
    } fields[] = {
        {"Machine", nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64},
        {"TimeDateStamp", nt.FileHeader.TimeDateStamp, 0},
        {"Subsystem", nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI},
        // Vista: CancelSynchronousIo and GetTickCount64 are imported.
        {"MajorOperatingSystemVersion", nt.OptionalHeader.MajorOperatingSystemVersion, 6},
        {"MinorOperatingSystemVersion", nt.OptionalHeader.MinorOperatingSystemVersion, 0},
        {"MajorSubsystemVersion", nt.OptionalHeader.MajorSubsystemVersion, 6},
        {"MinorSubsystemVersion", nt.OptionalHeader.MinorSubsystemVersion, 0},
        // A debug directory would hold a build id and a path.
        {"debug directory size", nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG].Size, 0},
    };
    for (const auto& field : fields)
        EXPECT_EQ(field.actual, field.expected) << field.field;

    const Manifest manifest;
    ASSERT_TRUE(manifest.valid()) << GetLastError();
    // Start above any real version, so the first known id replaces them. Given 10.0, 6.1 and 6.0
    // in turn, 6.1 wins on its major number, then 6.0 on its minor. If no id is known they stay
    // 0xffff and the comparisons below fail.
    WORD oldestMajor = 0xffff, oldestMinor = 0xffff;
    for (const GUID& id : manifest.supportedOs())
        for (const auto& version : windowsVersions)
            if (IsEqualGUID(id, version.id) &&
                (version.major < oldestMajor || (version.major == oldestMajor && version.minor < oldestMinor))) {
                oldestMajor = version.major;
                oldestMinor = version.minor;
            }
    EXPECT_EQ(nt.OptionalHeader.MajorSubsystemVersion, oldestMajor);
    EXPECT_EQ(nt.OptionalHeader.MinorSubsystemVersion, oldestMinor);
}

TEST(WindowsExe, ManifestListsEveryWindowsFromVistaOn)
{
    const Manifest manifest;
    ASSERT_TRUE(manifest.valid()) << GetLastError();
    const std::vector<GUID> listed = manifest.supportedOs();
    // Together with the loop below this makes the match exact: an unknown or repeated id would
    // raise the count.
    EXPECT_EQ(listed.size(), std::size(windowsVersions));
    for (const auto& version : windowsVersions)
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const GUID& id) { return IsEqualGUID(id, version.id); }))
            << "Windows " << version.name << " is not listed";
}

TEST(WindowsExe, ManifestAsksForTheUsersRightsOnly)
{
    const Manifest manifest;
    ASSERT_TRUE(manifest.valid()) << GetLastError();
    const ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION info = manifest.runLevel();
    // The program starts with the rights of whoever runs it, with no elevation prompt.
    EXPECT_EQ(info.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(info.UiAccess, 0u);
}

TEST(WindowsExe, ManifestMakesTheProcessDpiAware)
{
    const Manifest manifest;
    ASSERT_TRUE(manifest.valid()) << GetLastError();
    // Windows 10 1607 and later read dpiAwareness, taking the first value
    // they know; older ones read dpiAware.
    EXPECT_EQ(manifest.setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              L"PerMonitorV2, System");
    // The namespace is part of the lookup: the same element under another one would read as "".
    EXPECT_EQ(manifest.setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true");
}

// The bytes xmllint checks (the windows_manifest_xml test) are the bytes in the exe.
TEST(WindowsExe, EmbeddedManifestIsTheBuiltOne)
{
    // Mapped as data only: none of the program's code runs and its imports are not resolved.
    HMODULE image = LoadLibraryExW(exePathW.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr) << GetLastError();
    std::string embedded;
    if (HRSRC found = FindResourceW(image, manifestId, manifestType))
        if (HGLOBAL loaded = LoadResource(image, found))
            embedded.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(image, found));
    // The resource's bytes lie in the mapped image, so they are copied into the string before
    // this.
    FreeLibrary(image);
    const std::vector<char> built = readFile(SWAPMETER_BUILT_MANIFEST);
    // Without this, a missing file and a missing resource would compare as equal, both empty.
    ASSERT_FALSE(built.empty()) << SWAPMETER_BUILT_MANIFEST;
    EXPECT_EQ(embedded, std::string(built.begin(), built.end()));
}

TEST(WindowsExe, VersionInformationNamesTheProgramItsVersionAndLicence)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exePathW.c_str(), &ignored);
    ASSERT_GT(size, 0u) << GetLastError();
    // The pointers that VerQueryValueW hands out below point into this buffer, so it must stay
    // alive and unresized to the end of the test.
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(exePathW.c_str(), 0, size, data.data())) << GetLastError();

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first. Version 1.2.3 gives 0x00010002 here and 0x00030000 below,
    // the fourth number being 0.
    const DWORD versionMs = MAKELONG(SWAPMETER_VERSION_MINOR, SWAPMETER_VERSION_MAJOR);
    const DWORD versionLs = MAKELONG(0, SWAPMETER_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, versionMs);
    EXPECT_EQ(fixed->dwFileVersionLS, versionLs);
    EXPECT_EQ(fixed->dwProductVersionMS, versionMs);
    EXPECT_EQ(fixed->dwProductVersionLS, versionLs);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    // Only the flag bits that the mask declares valid count.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "a debug, prerelease or patched build";

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    ASSERT_GE(length, 2 * sizeof(WORD));
    EXPECT_EQ(translation[0], 0x0409); // U.S. English
    EXPECT_EQ(translation[1], 1200);   // UTF-16

    // Gives "" for a missing string, which then fails its comparison. The block's name is the
    // translation checked above in hex: language 0409, then 04B0, which is 1200.
    auto text = [&](const std::wstring& name) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        if (!VerQueryValueW(data.data(), (L"\\StringFileInfo\\040904B0\\" + name).c_str(),
                            reinterpret_cast<void**>(&value), &chars) ||
            !value)
            return std::wstring();
        return std::wstring(value);
    };
    const std::wstring version = widen(SWAPMETER_VERSION);
    const struct {
        const wchar_t* name;
        std::wstring expected;
    } exact[] = {
        {L"ProductName", L"swapmeter"},       {L"InternalName", L"swapmeter"},
        {L"OriginalFilename", L"swapmeter.exe"}, {L"FileVersion", version},
        {L"ProductVersion", version},
    };
    // The wide name is narrowed for the message, as a narrow stream would not print it as text;
    // the names are ASCII.
    for (const auto& field : exact)
        EXPECT_EQ(text(field.name), field.expected) << std::string(field.name, field.name + wcslen(field.name));
    // Task Manager shows the description as the program's name.
    EXPECT_EQ(text(L"FileDescription").rfind(L"swapmeter", 0), 0u) << "FileDescription";
    const std::wstring copyright = text(L"LegalCopyright");
    EXPECT_NE(copyright.find(widen(SWAPMETER_LICENCE_COPYRIGHT)), std::wstring::npos) << "LegalCopyright";
    EXPECT_NE(copyright.find(widen(SWAPMETER_LICENCE_NAME)), std::wstring::npos) << "LegalCopyright";
}

} // namespace
