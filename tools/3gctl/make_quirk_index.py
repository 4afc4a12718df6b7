#!/usr/bin/env python3
"""The quirk index: for each modem of src/core/usb_ids.h, every table (or
function) of the library that names it, and for each vendor the places that
name the whole vendor. Read from the library's sources at build time, so it
cannot fall behind them; written as a C++ header for "3gctl id DEVICE".

    make_quirk_index.py SRC_DIR OUT_HEADER

Fails (and writes nothing) when a table whose rows hold a USB ID names a
device other than by its constant (a raw "{0x12d1, 0x1001}", or a row type
with a UsbId or a vendor and product that no row fills from usb_ids.h):
such a table would be missing from the index.
"""
import os
import re
import sys

NAME = r"k[A-Za-z0-9_]+"


def blank(text):
    """The text with comments and the contents of literals blanked (their
    newlines kept), so that braces and names in them do not count."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def statements(code):
    """The top-level statements of a file (namespace and extern "C" blocks
    opened), each as its text."""
    depth, start, i = 0, None, 0
    while i < len(code):
        c = code[i]
        if start is None:
            if c.isspace() or c == "}" and depth == 0:
                i += 1
                continue
            if c == "#":  # a preprocessor line
                j = code.find("\n", i)
                i = len(code) if j < 0 else j
                continue
            start = i
        if c == "{":
            head = code[start:i]
            if depth == 0 and re.fullmatch(r'\s*(namespace\s*\w*|extern\s*"\s*")\s*',
                                           head):
                start = None
            else:
                depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                head = code[start:i].split("{")[0]
                eq, paren = head.find("="), head.find("(")
                if paren >= 0 and (eq < 0 or paren < eq):  # a function body
                    yield code[start:i + 1]
                    start = None
        elif c == ";" and depth == 0:
            yield code[start:i + 1]
            start = None
        i += 1


def statement_name(text):
    """(name, kind): a table's name, or a function's with "()"."""
    head = re.split(r"[{]", text, 1)[0]
    eq, paren = head.find("="), head.find("(")
    if paren >= 0 and (eq < 0 or paren < eq):
        m = re.search(r"([A-Za-z_]\w*)\s*\($", head[:paren + 1])
        return (m.group(1) + "()", "function") if m else (None, None)
    cut = head[:eq] if eq >= 0 else head
    m = re.search(r"([A-Za-z_]\w*)\s*(\[\s*\])?\s*$", cut)
    return (m.group(1), "table") if m else (None, None)


def read_ids(path):
    text = open(path).read()
    vendors = {m.group(1): int(m.group(2), 16)
               for m in re.finditer(r"X\((" + NAME + r"), (0x[0-9a-f]+)\)", text)}
    devices = []
    comment = []
    space = None
    for line in text.split("\n"):
        s = line.strip()
        m = re.match(r"namespace (modem|card) \{", s)
        if m:
            space = m.group(1)
        if s.startswith("// ") and space:
            # A vendor's heading ("Huawei (0x12d1)") is not about a device.
            heading = re.search(r"\(0x[0-9a-f]{4}\)$|^// Vendor 0x", s)
            comment = [] if heading else comment + [s[3:]]
            continue
        m = re.match(r"inline constexpr UsbId (" + NAME + r")\{(vendor::(" + NAME +
                     r")|0x[0-9a-f]+), (0x[0-9a-f]+)\};(\s*//\s*(.*))?", s)
        if m and space:
            vendor = vendors[m.group(3)] if m.group(3) else int(m.group(2), 16)
            about = " ".join(comment + ([m.group(6)] if m.group(6) else []))
            devices.append((space + "::" + m.group(1), vendor,
                            int(m.group(4), 16), about))
        comment = [] if not s.startswith("//") else comment
    return vendors, devices


def row_types(code):
    """Struct types whose rows hold a USB ID."""
    types = {"UsbId"}
    for m in re.finditer(r"struct\s+(\w+)\s*\{([^{}]*(\{[^{}]*\}[^{}]*)*)\}", code):
        body = m.group(2)
        if re.search(r"(UsbId|ShortList<UsbId,\s*\d+>|std::span<const UsbId>)\s+\w+\s*[;=]",
                     body) or (re.search(r"\bint vendor\b", body) and
                                             re.search(r"\bint product\b", body)):
            types.add(m.group(1))
    return types


def main():
    src, out = sys.argv[1], sys.argv[2]
    ids_path = os.path.join(src, "core", "usb_ids.h")
    vendors, devices = read_ids(ids_path)
    device_index = {d[0]: i for i, d in enumerate(devices)}
    vendor_names = {v: k for k, v in vendors.items()}
    places, vendor_places, faults = [], [], []
    files = []
    for root, _, names in os.walk(src):
        for name in names:
            if name.endswith((".cpp", ".h")):
                files.append(os.path.join(root, name))
    files.sort()
    codes = {f: blank(open(f).read()) for f in files}
    types = set()
    for code in codes.values():
        types |= row_types(code)
    # A device constant under a second name ("constexpr UsbId kTwoKindModem
    # = modem::kAirplusMcd800;"): where code uses that name, it names the
    # device.
    aliases = {}
    for path in files:
        for text in statements(codes[path]):
            m = re.match(r"\s*(?:inline\s+)?(?:static\s+)?constexpr\s+UsbId\s+"
                         r"(" + NAME + r")\s*=\s*((?:modem|card)::" + NAME +
                         r")\s*;", text)
            if m:
                aliases[m.group(1)] = m.group(2)
    for path in files:
        if path == ids_path:
            continue
        rel = os.path.relpath(path, src)
        for text in statements(codes[path]):
            if text.lstrip().startswith(("static_assert", "struct", "enum",
                                         "using", "template")):
                continue
            name, kind = statement_name(text)
            if name is None:
                continue
            named = []
            for m in re.finditer(r"\b(modem|card)::(" + NAME + r")", text):
                key = m.group(1) + "::" + m.group(2)
                if key not in device_index:
                    faults.append(f"{rel}: {name} names {key}, not in usb_ids.h")
                elif key not in named:
                    named.append(key)
            for alias, key in aliases.items():
                if (alias != name and key in device_index and key not in named
                        and re.search(r"\b" + alias + r"\b", text)):
                    named.append(key)
            for key in named:
                places.append((device_index[key], rel, name))
            for m in re.finditer(r"\bvendor::(" + NAME + r")\b(?!\s*,\s*0x)", text):
                entry = (vendors[m.group(1)], rel, name)
                if entry not in vendor_places:
                    vendor_places.append(entry)
            if re.search(r"\{\s*0x[0-9a-fA-F]{4}\s*,\s*0x[0-9a-fA-F]{4}\s*\}", text):
                faults.append(f"{rel}: {name} holds a raw USB ID; name it in usb_ids.h")
            m = re.match(r"\s*(?:inline\s+)?(?:static\s+)?constexpr\s+([\w:<>, ]+?)\s+"
                         r"(\w+)\s*\[\s*\]\s*=", text)
            if m and kind == "table":
                row = m.group(1).split("::")[-1]
                if (row in types or "UsbId" in row) and not named and not re.search(
                        r"\bvendor::", text):
                    faults.append(f"{rel}: {name}, a table of {row}, names no "
                                  "device of usb_ids.h")
    if faults:
        sys.stderr.write("make_quirk_index.py: " + "\n  ".join(faults) + "\n")
        return 1
    places.sort(key=lambda p: (p[0], p[1], p[2]))
    vendor_places.sort()
    lines = [
        "// The quirk index, made by tools/3gctl/make_quirk_index.py from the",
        "// library's sources at build time: do not edit.",
        "#ifndef LIB3G_QUIRK_INDEX_H",
        "#define LIB3G_QUIRK_INDEX_H",
        "",
        "#include <string_view>",
        "",
        "namespace quirk_index {",
        "",
    ]
    # Every text once, in one pool the rows point into by offset: a row of
    # pointers would cost 3gctl a relocation per text (some 30 KiB here).
    pool, at = [], {}

    def text(t):
        if t not in at:
            at[t] = sum(len(p) + 1 for p in pool)
            pool.append(t)
        return at[t]

    esc = lambda t: t.replace("\\", "\\\\").replace('"', '\\"')
    rows_devices = [(text(name), vendor, product, text(about))
                    for name, vendor, product, about in devices]
    rows_places = [(i, text(rel), text(name)) for i, rel, name in places]
    rows_vendors = [(text("vendor::" + name), vid)
                    for name, vid in sorted(vendors.items(), key=lambda v: v[1])]
    rows_vendor_places = [(vid, text(rel), text(name))
                          for vid, rel, name in vendor_places]
    if sum(len(p) + 1 for p in pool) > 0xffff:
        sys.stderr.write("make_quirk_index.py: the text pool outgrew its offsets\n")
        return 1
    lines.append("inline constexpr char kText[] =")
    for t in pool:
        lines.append(f'    "{esc(t)}\\0"')
    lines[-1] += ";"
    lines += [
        "",
        "struct Device {",
        "  unsigned short name_at;  // as in usb_ids.h (modem::kHuaweiE1550)",
        "  unsigned short vendor;",
        "  unsigned short product;",
        "  unsigned short about_at;  // the comment usb_ids.h gives it",
        "  constexpr const char *name() const { return kText + name_at; }",
        "  constexpr const char *about() const { return kText + about_at; }",
        "};",
        "",
        "// A table or function of the library that names a device (or a",
        "// vendor), by file under src/ and name.",
        "struct Place {",
        "  unsigned short id;  // index into kDevices, or the vendor ID",
        "  unsigned short file_at;",
        "  unsigned short name_at;",
        "  constexpr const char *file() const { return kText + file_at; }",
        "  constexpr const char *name() const { return kText + name_at; }",
        "};",
        "",
        "struct Vendor {",
        "  unsigned short name_at;  // as in usb_ids.h (vendor::kHuawei)",
        "  unsigned short id;",
        "  constexpr const char *name() const { return kText + name_at; }",
        "};",
        "",
        "inline constexpr Device kDevices[] = {",
    ]
    for name, vendor, product, about in rows_devices:
        lines.append(f'    {{{name}, 0x{vendor:04x}, 0x{product:04x}, {about}}},')
    lines += ["};", "", "inline constexpr Place kDevicePlaces[] = {"]
    for i, rel, name in rows_places:
        lines.append(f'    {{{i}, {rel}, {name}}},')
    lines += ["};", "", "inline constexpr Vendor kVendors[] = {"]
    for name, vid in rows_vendors:
        lines.append(f'    {{{name}, 0x{vid:04x}}},')
    lines += ["};", "", "inline constexpr Place kVendorPlaces[] = {"]
    for vid, rel, name in rows_vendor_places:
        lines.append(f'    {{0x{vid:04x}, {rel}, {name}}},')
    lines += ["};", "",
              "// Whether the table (or function) `name` of src/`file` names the",
              "// device vendor:product.",
              "constexpr bool listed_in(std::string_view file, std::string_view name,",
              "                         int vendor, int product) {",
              "  for (const Place &place : kDevicePlaces) {",
              "    const Device &device = kDevices[place.id];",
              "    if (device.vendor == vendor && device.product == product &&",
              "        file == place.file() && name == place.name())",
              "      return true;",
              "  }",
              "  return false;",
              "}",
              "",
              "// Whether vendor:product is the modem usb_ids.h calls `name`.",
              "constexpr bool is_device(std::string_view name, int vendor, int product) {",
              "  for (const Device &device : kDevices)",
              "    if (name == device.name())",
              "      return device.vendor == vendor && device.product == product;",
              "  return false;",
              "}",
              "",
              "// The vendor ID of a vendor or a device of usb_ids.h by name",
              "// (\"vendor::kHuawei\", \"card::kIpWireless0100\"); 0 for another name.",
              "constexpr int vendor_of(std::string_view name) {",
              "  for (const Vendor &vendor : kVendors)",
              "    if (name == vendor.name()) return vendor.id;",
              "  for (const Device &device : kDevices)",
              "    if (name == device.name()) return device.vendor;",
              "  return 0;",
              "}",
              "", "}  // namespace quirk_index", "",
              "#endif  // LIB3G_QUIRK_INDEX_H", ""]
    text = "\n".join(lines)
    if os.path.exists(out) and open(out).read() == text:
        return 0
    with open(out + ".tmp", "w") as f:
        f.write(text)
    os.replace(out + ".tmp", out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
