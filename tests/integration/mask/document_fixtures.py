"""Small real documents for the document routes, written with the standard library's zipfile:
a Word package with a name split over three differently formatted runs, a table, header,
footer, footnote, comment and text box; a UYAP package whose elements point into its text."""
import io
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
WP = "application/vnd.openxmlformats-officedocument.wordprocessingml"

# Values the masked copy must not contain anywhere.
DOCX_VALUES = ["Ahmet", "Yılmaz", "12345678950", "0532 123 45 67", "ahmet.yilmaz@example.com.tr",
               "TR33 0006 1005 1978 6457 8413 26", "1234567890", "Mehmet Demir", "Demir Hukuk"]

PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000001e221bc330000000049454e44ae426082")


def run(text, props="", space=False):
    attr = ' xml:space="preserve"' if space else ""
    return f'<w:r>{f"<w:rPr>{props}</w:rPr>" if props else ""}<w:t{attr}>{text}</w:t></w:r>'


def para(*runs):
    return "<w:p>" + "".join(runs) + "</w:p>"


def part(root, body):
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<w:{root} xmlns:w="{W}" xmlns:r="{R}">{body}</w:{root}>')


def docx(extra_document_xml=None):
    body = (
        # The name is split over three runs: bold, italic, underlined.
        para(run("Davacı ", space=True), run("Ah", "<w:b/>"), run("met Yıl", "<w:i/>", space=True),
             run("maz", '<w:u w:val="single"/>'), run(", TCKN 12345678950 ile başvurdu.")) +
        para(run("Bu paragrafta kişisel veri yok."),
             '<w:commentRangeStart w:id="0"/>', run("İnceleme"), '<w:commentRangeEnd w:id="0"/>',
             '<w:r><w:commentReference w:id="0"/></w:r>',
             '<w:r><w:footnoteReference w:id="1"/></w:r>') +
        '<w:tbl><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="4000"/></w:tblGrid><w:tr><w:tc><w:p>' + run("Telefon") + '</w:p></w:tc>'
        '<w:tc><w:p>' + run("0532 123 45 67", "<w:color w:val=\"FF0000\"/>") + '</w:p></w:tc></w:tr></w:tbl>' +
        para('<w:r><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml"><v:textbox><w:txbxContent>' +
             para(run("Kutuda: Ahmet Yılmaz")) + '</w:txbxContent></v:textbox></v:shape></w:pict></w:r>') +
        '<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/>'
        '<w:footerReference w:type="default" r:id="rIdF"/></w:sectPr>')
    document = extra_document_xml or part("document", f"<w:body>{body}</w:body>")
    files = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Default Extension="png" ContentType="image/png"/>'
            f'<Override PartName="/word/document.xml" ContentType="{WP}.document.main+xml"/>'
            f'<Override PartName="/word/header1.xml" ContentType="{WP}.header+xml"/>'
            f'<Override PartName="/word/footer1.xml" ContentType="{WP}.footer+xml"/>'
            f'<Override PartName="/word/footnotes.xml" ContentType="{WP}.footnotes+xml"/>'
            f'<Override PartName="/word/comments.xml" ContentType="{WP}.comments+xml"/>'
            '<Override PartName="/docProps/core.xml" '
            'ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
            '<Override PartName="/docProps/app.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>'
            '</Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
            'officeDocument" Target="word/document.xml"/>'
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/'
            'metadata/core-properties" Target="docProps/core.xml"/>'
            '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
            'extended-properties" Target="docProps/app.xml"/>'
            '</Relationships>',
        "word/_rels/document.xml.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rIdH" Type="{R}/header" Target="header1.xml"/>'
            f'<Relationship Id="rIdF" Type="{R}/footer" Target="footer1.xml"/>'
            f'<Relationship Id="rIdN" Type="{R}/footnotes" Target="footnotes.xml"/>'
            f'<Relationship Id="rIdC" Type="{R}/comments" Target="comments.xml"/>'
            f'<Relationship Id="rIdI" Type="{R}/image" Target="media/image1.png"/>'
            '</Relationships>',
        "word/document.xml": document,
        "word/header1.xml": part("hdr", para(run("İletişim: "), run("ahmet.yilmaz@example.com.tr"))),
        "word/footer1.xml": part("ftr", para(run("IBAN: TR33 0006 1005 1978 6457 8413 26"))),
        "word/footnotes.xml": part("footnotes", '<w:footnote w:id="1">' +
                                   para(run("Davalı şirket VKN: 1234567890")) + "</w:footnote>"),
        "word/comments.xml": part("comments", '<w:comment w:id="0" w:author="Mehmet Demir" w:initials="MD" '
                                  'w:date="2024-01-01T10:00:00Z">' +
                                  para(run("TCKN 12345678950 doğrulansın.")) + "</w:comment>"),
        "docProps/core.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            '<dc:title>Dava dilekçesi</dc:title><dc:creator>Mehmet Demir</dc:creator>'
            '<cp:lastModifiedBy>Mehmet Demir</cp:lastModifiedBy>'
            '<dcterms:created xsi:type="dcterms:W3CDTF">2024-01-01T10:00:00Z</dcterms:created>'
            '</cp:coreProperties>',
        "docProps/app.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
            '<Application>Microsoft Office Word</Application><Company>Demir Hukuk Bürosu</Company></Properties>',
    }
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in files.items():
            z.writestr(name, content.encode("utf-8"))
        z.writestr(zipfile.ZipInfo("word/media/image1.png"), PNG, compress_type=zipfile.ZIP_STORED)
    return out.getvalue()


def zip_of(files, compression=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as z:
        for name, content in files.items():
            z.writestr(name, content)
    return out.getvalue()


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


# A UYAP document: paragraphs of content and field elements and a table, with values at
# the start, middle and end of elements. The emoji takes two UTF-16 units.
UDF_PARAGRAPHS = [
    [("content", "Ahmet Yılmaz"), ("content", " davacıdır 😀 ve TCKN 12345678950 ile başvurmuştur.")],
    [("content", "Adres bilgisi yoktur, telefon: "), ("field", "0532 123 45 67")],
    [("content", "e-posta ahmet.yilmaz@example.com.tr ile ulaşılabilir.")],
]
UDF_CELLS = [["Davalı", "Ayşe Kaya"], ["IBAN", "TR33 0006 1005 1978 6457 8413 26"]]


def udf():
    text, elements = "", []

    def piece(value, tag="content"):
        nonlocal text
        start = utf16_length(text)
        text += value
        return f'<{tag} startOffset="{start}" length="{utf16_length(value)}" />'

    for pieces in UDF_PARAGRAPHS:
        start = utf16_length(text)
        inner = "".join(piece(value, tag) for tag, value in pieces)
        inner += piece("\n")
        elements.append(f'<paragraph Alignment="3" startOffset="{start}" length="{utf16_length(text) - start}">'
                        f'{inner}</paragraph>')
    rows = ""
    for cells in UDF_CELLS:
        rows += "<row>" + "".join(
            f'<cell><paragraph>{piece(c)}{piece(chr(10))}</paragraph></cell>' for c in cells) + "</row>"
    elements.append(f'<table tableName="Sabit" columnCount="2">{rows}</table>')
    content = (
        '<?xml version="1.0" encoding="UTF-8" ?>\n<template format_id="1.8">\n'
        f"<content><![CDATA[{text}]]></content>\n"
        '<properties><pageFormat mediaSizeName="1" leftMargin="42.5" rightMargin="42.5" /></properties>\n'
        f'<elements resolver="hvl-default">{"".join(elements)}</elements>\n'
        '<styles><style name="default" family="Dialog" size="12" /></styles>\n</template>\n')
    return zip_of({"content.xml": content.encode("utf-8"), "documentproperties.xml": b"<properties/>"}), text
