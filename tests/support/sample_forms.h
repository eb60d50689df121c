// The sample forms that the tests, the benchmarks and the fuzz harnesses share. Expected texts
// are written against them: a change here is a change there.
#pragma once

#include "form/form_record.h"
#include "platform/cp932.h"

namespace quendal::testing {

// Complete and valid: a new author whose name is private.
inline FormRecord SampleForm() {
    FormRecord r;
    r.kind = FormKind::New;
    StoreText(r.name, Cp932FromUtf8("見本工房"));
    r.nameHidden = 1;
    StoreText(r.nameReading, Cp932FromUtf8("みほんこうぼう"));
    StoreText(r.handle1, "mihon");
    StoreText(r.mail1, "taro@example.jp");
    StoreText(r.url1, "https://example.jp/");
    StoreText(r.postalCode, "1000001");
    StoreText(r.prefecture, kPrefectures[13]);
    StoreText(r.city, Cp932FromUtf8("千代田区"));
    StoreText(r.street, Cp932FromUtf8("千代田1-1"));
    StoreText(r.phone, "03-0000-0000");
    return r;
}

// SampleForm with values under every header of the submission text, some private, the
// comment with a CR LF in it.
inline FormRecord SampleFormUnderEveryHeader() {
    FormRecord r = SampleForm();
    r.kind = static_cast<FormKind>(0);
    StoreText(r.authorNumber, "123456");
    StoreText(r.handle2, "second");
    StoreText(r.mail2, "m2@example.jp");
    r.mail2Hidden = 1;
    StoreText(r.comment[0], Cp932FromUtf8("一\r\n二"));
    StoreText(r.comment[2], "third");
    StoreText(r.building, "B");
    return r;
}

// A distinct value in every field, so that a field at a wrong offset shows.
inline FormRecord SampleFormInEveryField() {
    FormRecord r;
    r.kind = FormKind::Change;
    StoreText(r.authorNumber, "1234567");
    StoreText(r.name, Cp932FromUtf8("見本工房"));
    r.nameHidden = 1;
    StoreText(r.nameReading, Cp932FromUtf8("みほんこうぼう"));
    r.nameReadingHidden = 0;
    StoreText(r.handle1, "h1");
    r.handle1Hidden = 1;
    StoreText(r.handle2, "h2");
    StoreText(r.mail1, "m1@example.jp");
    r.mail1Hidden = 1;
    StoreText(r.mail2, "m2@example.jp");
    StoreText(r.url1, "https://example.jp/1");
    StoreText(r.url2, "https://example.jp/2");
    r.url2Hidden = 1;
    StoreText(r.comment[0], "c0\r\nline");
    StoreText(r.comment[1], "c1");
    StoreText(r.comment[2], "c2");
    StoreText(r.postalCode, "1000001");
    StoreText(r.prefecture, kPrefectures[47]);
    StoreText(r.city, "city");
    StoreText(r.street, "street");
    StoreText(r.building, "bldg");
    StoreText(r.phone, "03-0000-0000");
    return r;
}

}  // namespace quendal::testing
