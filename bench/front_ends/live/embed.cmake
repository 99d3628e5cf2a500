# Writes OUT, a C++ source holding each file of FILES (paths relative to DIR)
# as a byte array, and the table FindPageAsset looks paths up in.
# Run as: cmake -DDIR=... -DOUT=... -DFILES="index.html;live.js;..." -P embed.cmake
set(arrays "")
set(rows "")
set(i 0)
foreach(name IN LISTS FILES)
    file(READ ${DIR}/${name} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
    if(name MATCHES "\\.html$")
        set(type "text/html; charset=utf-8")
    elseif(name MATCHES "\\.js$")
        set(type "text/javascript; charset=utf-8")
    elseif(name MATCHES "\\.css$")
        set(type "text/css; charset=utf-8")
    else()
        message(FATAL_ERROR "embed.cmake: no content type for ${name}")
    endif()
    if(name STREQUAL "index.html")
        set(path "/")
    else()
        set(path "/${name}")
    endif()
    string(APPEND arrays "const unsigned char kFile${i}[] = {\n${bytes}0};\n")
    string(APPEND rows "    {\"${path}\", \"${type}\", std::string_view(reinterpret_cast<const char*>(kFile${i}), ${size})},\n")
    math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from bench/front_ends/live/page by embed.cmake; do not edit.
#include \"assets.h\"

namespace bench::live {
namespace {
${arrays}
const PageAsset kAssets[] = {
${rows}};
}  // namespace

const PageAsset* FindPageAsset(std::string_view path) {
    for (const PageAsset& asset : kAssets) {
        if (asset.path == path) return &asset;
    }
    return nullptr;
}

}  // namespace bench::live
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
