#!/usr/bin/env python3
"""Writes a CP932 template of about SIZE bytes: the sample's first line, then free text with
the service's header lines mixed in. Usage: make_big_template.py OUT SIZE"""
import random
import sys

HEADERS = [
    "[新規ですか? 変更ですか?]",
    "[ライブラリ作者番号PA????[新規作者の場合は不要)]",
    "[お名前(本名や会社名)]",
    "[お名前 よみ]",
    "[ハンドル(二つまで)]",
    "[メールアドレス(複数可、メール返送先を先頭に)]",
    "[ホームページのURL(複数可)]",
    "[作者からの一言(250バイト,3行以内)]",
    "[郵便番号]",
    "[ご住所]",
    "[建物名]",
    "[お名前]",
    "[電話番号]",
]
WORDS = ["作者", "登録", "申請", "ソフトウェア", "配布", "記入", "してください", "、", "。",
         "Zovaro", "form", "author", "ﾊﾞｰｼﾞｮﾝ", "見本", "1.0", " ", "(任意)", "URL"]


def main():
    out, size = sys.argv[1], int(sys.argv[2])
    rng = random.Random(932)
    lines = ["Zovaro 作者登録申請書 [01.02.27版]".encode("cp932")]
    headers = [h.encode("cp932") for h in HEADERS]
    words = [w.encode("cp932") for w in WORDS]
    total = len(lines[0]) + 2
    n = 0
    while total < size:
        n += 1
        if n % 8 == 0:
            line = headers[n // 8 % len(headers)]
        elif n % 8 == 4:
            line = b""
        elif n % 50 == 0:
            line = b"# " + b"".join(rng.choice(words) for _ in range(4))
        else:
            line = b"".join(rng.choice(words) for _ in range(rng.randint(2, 14)))
        lines.append(line)
        total += len(line) + 2
    with open(out, "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")


if __name__ == "__main__":
    main()
