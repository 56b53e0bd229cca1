#!/usr/bin/env python3
"""Seed corpora for the fuzz targets that take archives, packages and texts.

    make_seeds.py OUT_DIR SALT_FILE

Writes OUT_DIR/fuzz_extract_zip, OUT_DIR/fuzz_package and OUT_DIR/fuzz_texts,
the same files on every run. The picture seeds come from make_picture_seeds.
"""
import hashlib
import io
import lzma
import os
import struct
import sys
import zipfile

DOS_DIR = 0x10
UNIX_DIR = 0x40000000


def ut_block(flags, *times):
    body = bytes([flags]) + b"".join(struct.pack("<i", t) for t in times)
    return struct.pack("<HH", 0x5455, len(body)) + body


def make_zip(members, zip64=False):
    """members: (name bytes, data, deflate, external attributes, extra)."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", allowZip64=True) as z:
        for name, data, deflate, attrs, extra in members:
            info = zipfile.ZipInfo(name.decode("latin-1"), date_time=(2025, 4, 12, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED
            info.external_attr = attrs
            info.extra = extra
            info.create_system = 0
            with z.open(info, "w", force_zip64=zip64) as f:
                f.write(data)
    return out.getvalue()


def zip_seeds():
    text = b"".join(b"line %d of a text file\r\n" % i for i in range(200))
    seeds = {
        "every-kind": make_zip([
            (b"app/", b"", False, DOS_DIR, b""),
            (b"app/stored.txt", b"stored bytes", False, 0x20, b""),
            (b"app/deflated.txt", text, True, 0x20, b""),
            (b"app/readonly.txt", b"ro", False, 0x21, b""),
            (b"app/hidden-system.dat", b"hs", True, 0x26, b""),
            (b"app/times.txt", b"t", False, 0x20, ut_block(7, 1700000000, 1700000001, 1700000002)),
            (b"app/sub/", b"", False, UNIX_DIR | (0o755 << 16), b""),
            (b"app/sub/empty.txt", b"", False, 0x20, b""),
            (b"app/\xd6\xd0\xce\xc4.txt", b"non-ASCII name, UTF-8 flag", False, 0x20, b""),
        ]),
        "one-file": make_zip([(b"a.txt", b"hello", False, 0x20, b"")]),
        "deflated-only": make_zip([(b"x.bin", bytes(range(256)) * 64, True, 0x20, b"")]),
        "dir-first-size0": make_zip([(b"d/", b"", False, DOS_DIR, b""), (b"d/f", b"f", True, 0x20, b"")]),
        "file-before-dir": make_zip([(b"d/f", b"f", False, 0x20, b""), (b"d/", b"", False, DOS_DIR, b"")]),
        "dotdot": make_zip([(b"../evil.txt", b"x", False, 0x20, b"")]),
        "dotdot-deep": make_zip([(b"a/", b"", False, DOS_DIR, b""), (b"a/../../evil", b"x", False, 0x20, b"")]),
        "backslash-dotdot": make_zip([(b"a\\..\\..\\evil", b"x", False, 0x20, b"")]),
        "absolute": make_zip([(b"/abs.txt", b"x", False, 0x20, b"")]),
        "drive-name": make_zip([(b"C:\\evil.txt", b"x", False, 0x20, b"")]),
        "long-name": make_zip([(b"n" * 300, b"x", False, 0x20, b"")]),
        "ut-partial": make_zip([(b"u", b"u", False, 0x20, ut_block(1, 0) + struct.pack("<HH", 1, 0))]),
        "zip64": make_zip([(b"z.txt", text, True, 0x20, b""), (b"y/", b"", False, DOS_DIR, b"")], zip64=True),
        "dot-names": make_zip([(b"./a", b"x", False, 0x20, b""), (b"b. ", b"y", False, 0x20, b"")]),
    }
    # An archive holding nothing: just the end record.
    seeds["empty"] = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 0)
    # Cut in the middle of a member's data, and a member that does not inflate.
    whole = seeds["deflated-only"]
    seeds["truncated"] = whole[: len(whole) // 2]
    bad = bytearray(seeds["deflated-only"])
    data_at = 30 + len(b"x.bin")
    for i in range(data_at, data_at + 16):
        bad[i] = 0xFF
    seeds["bad-deflate"] = bytes(bad)
    return seeds


def md5_text(data):
    return hashlib.md5(data).hexdigest().encode()


def digest(install_data, salt):
    m1 = md5_text(install_data)
    d = m1[-6:]
    chain = salt + m1 + d
    m2 = md5_text(chain)
    d += m2[-10:]
    chain += m2 + m2
    m3 = md5_text(chain)
    return d + m3 + m3[-6:]


def gbk(s):
    return s.encode("gbk")


FIELDS = ["安装程序文件", "许可协议标题", "许可协议内容", "安装协议标题", "安装协议内容", "软件图标",
          "软件封面", "安装后运行", "安装前结束进程", "创建桌面快捷方式", "软件名称", "安装出错打开指定网页"]


def package(contents, salt, digest_override=None):
    data = b"".join(gbk("<%s>" % f) + contents.get(f, b"") + gbk("</%s>" % f) for f in FIELDS)
    d = digest(data, salt) if digest_override is None else digest_override
    return gbk("<安装数据>") + data + gbk("</安装数据>") + gbk("<完整性校验>") + d + gbk("</完整性校验>")


def package_seeds(salt, zips):
    full = {
        "安装程序文件": zips["every-kind"],
        "许可协议标题": gbk("许可协议"),
        "许可协议内容": gbk("第一行\r\n第二行"),
        "安装协议标题": gbk("安装"),
        "安装协议内容": gbk("欢迎"),
        "软件图标": b"\x00\x00\x01\x00",
        "软件封面": b"BM",
        "安装后运行": b"app\\run.exe -x",
        "安装前结束进程": b"a.exe,b.exe",
        "创建桌面快捷方式": gbk("app\\run.exe|名字|说明"),
        "软件名称": gbk("软件"),
        "安装出错打开指定网页": b"https://example.com/help",
    }
    seeds = {
        "full": package(full, salt),
        "archive-only": package({"安装程序文件": zips["one-file"]}, salt),
        "archive-missing": package({"软件名称": b"Foo"}, salt),
        "wrong-digest": package(full, salt, digest_override=b"0" * 54),
        "uppercase-digest": package(full, salt, digest_override=digest(b"x", salt).upper()),
        "empty": b"",
    }
    return seeds


def text_seeds():
    return {
        "registry": b"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Foo\\UninstallString\x00,\x00|",
        "gbk-backslash": "软件\\表\\值".encode("gbk") + b"\x00\\\x00>",
        "markers": b"a<b>c</b>d\x00<b>\x00</b>",
        "split": b"a.exe,,b.exe,\x00,\x00x",
        "lead-at-end": b"abc\x81\x00\x81\x00\x81",
    }


def solid_seeds(zips):
    """The ZIP seeds as solid archive fields: XZ streams with CRC32 checks,
    LZMA2 alone and behind the x86 filter, as the packer writes them."""
    seeds = {}
    for name, data in zips.items():
        for kind, filters in (("lzma2", [{"id": lzma.FILTER_LZMA2, "preset": 6}]),
                              ("x86", [{"id": lzma.FILTER_X86}, {"id": lzma.FILTER_LZMA2, "preset": 6}])):
            seeds["%s-%s.xz" % (name, kind)] = lzma.compress(data, format=lzma.FORMAT_XZ, check=lzma.CHECK_CRC32,
                                                              filters=filters)
    return seeds


def record(fields, salt):
    """An uninstaller's record: tagged fields and a digest of them."""
    data = b"".join(gbk("<%s>" % tag) + value + gbk("</%s>" % tag) for tag, value in fields)
    return gbk("<卸载数据>") + data + gbk("</卸载数据>") + gbk("<完整性校验>") + digest(data, salt) + gbk("</完整性校验>")


def record_seeds(salt):
    paths = "D\t软件\r\nF\t软件\\程序.exe\r\nD\t软件\\数据\r\nF\t软件\\数据\\a.txt\r\n"
    base = [("软件名称", gbk("软件")), ("安装目录", b"C:\\Apps\\"), ("安装前结束进程", b"a.exe|b.exe"),
            ("快捷方式文件", gbk("C:\\Users\\U\\Desktop\\软件.lnk")),
            ("快捷方式目标", gbk("C:\\Apps\\软件\\程序.exe")), ("注册位置", b"4"), ("安装清单", gbk(paths))]
    outside = [(t, gbk(paths + "F\t..\\..\\Windows\\x.dll\r\n") if t == "安装清单" else v) for t, v in base]
    return {"record": record(base, salt), "outside": record(outside, salt),
            "no-digest": record(base, salt)[:-40]}


def main():
    out, salt_file = sys.argv[1], sys.argv[2]
    salt = open(salt_file, "rb").read()
    zips = zip_seeds()
    for target, seeds in (("fuzz_extract_zip", zips), ("fuzz_write_archive", solid_seeds(zips)),
                          ("fuzz_package", package_seeds(salt, zips)),
                          ("fuzz_texts", text_seeds()), ("fuzz_uninstall_record", record_seeds(salt))):
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
