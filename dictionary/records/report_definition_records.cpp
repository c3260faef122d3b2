// The report-definition store: one RRDefinition record per definition and its
// seven detail files (fields, files, bands, band controls, totals, calculations,
// second-level filters). Unique keys compare text as stored, the others ignore case.
#include "record_sets.h"

namespace corvell::records {

namespace {

// Builds the RRDefinition header record. RRDFN:CODEKEY on RRDFN:DEFNCODE is its only unique key
// and is also named the numbered key. The description, link and modified keys accept duplicates,
// so two definitions may share a description.
FileDecl definition()
{
    FileDecl d;
    d.label = "RRDefinition";
    d.prefix = "RRDFN";
    d.diskName = "rrdefinition.dat";
    d.version = 1;
    d.fields = {
        longField("RRDFN:DEFNCODE"),
        stringField("RRDFN:DESCRIPTION", 256),
        stringField("RRDFN:PRIMARYFILE", 256),
        stringField("RRDFN:REPORTORDER", 256),
        stringField("RRDFN:OTHERORDER", 100),
        stringField("RRDFN:FILTER", 1024),
        byteField("RRDFN:SENDTO"),
        stringField("RRDFN:DESTINATION", 80),
        longField("RRDFN:DATEMODIFIED"),
        longField("RRDFN:TIMEMODIFIED"),
        byteField("RRDFN:REPORTTYPE"),
        byteField("RRDFN:FORMAT"),
    };
    // The seven byte fields RRDFN:MODULE1 to RRDFN:MODULE7 land between RRDFN:FORMAT and
    // RRDFN:ARCHIVE. For module = 3, arg() gives "RRDFN:MODULE3". Changing the bound adds or
    // removes stored fields and shifts every later field.
    for (int module = 1; module <= 7; ++module)
        d.fields.append(byteField(QStringLiteral("RRDFN:MODULE%1").arg(module)));
    // The list order is the stored order, so a field inserted anywhere in these lists moves every
    // field after it.
    d.fields += {
        byteField("RRDFN:ARCHIVE"),
        byteField("RRDFN:LANDSCAPE"),
        shortField("RRDFN:DETAILLEN"),
        stringField("RRDFN:FROM1", 100),
        stringField("RRDFN:FROM2", 100),
        stringField("RRDFN:FROM3", 100),
        stringField("RRDFN:TO1", 100),
        stringField("RRDFN:TO2", 100),
        stringField("RRDFN:TO3", 100),
        stringField("RRDFN:FONTNAME", 256),
        longField("RRDFN:FONTSIZE"),
        longField("RRDFN:FONTTYPE"),
        longField("RRDFN:FONTCOLOR"),
        longField("RRDFN:LINKNUMBER"),
        byteField("RRDFN:MODIFIED"),
        stringField("RRDFN:FEATURELISTSTRING", 256),
        byteField("RRDFN:FEATURELIST", 255),
        longField("RRDFN:CHAINTO"),
        longField("RRDFN:GRAPHIC"),
        longField("RRDFN:HEADERBAND"),
        longField("RRDFN:FOOTERBAND"),
        longField("RRDFN:PAPERNAME"),
        longField("RRDFN:PAPERHEIGHT"),
        longField("RRDFN:PAPERWIDTH"),
        longField("RRDFN:HASEMPLOYEE"),
        longField("RRDFN:HASCLASSIFICATION"),
        stringField("RRDFN:SQLFILTER", 1024),
        longField("RRDFN:EDITACCESS"),
        stringField("RRDFN:SQLORDER", 512),
        stringField("RRDFN:SERVERFILTER", 1024),
        stringField("RRDFN:SERVERORDER", 512),
    };
    d.memos = {{"RRDFN:NOTES", 1024}};
    // RRDFN:MODIFIEDKEY orders by RRDFN:DATEMODIFIED and then RRDFN:TIMEMODIFIED, so two changes
    // on the same date sort by time.
    d.keys = {
        key("RRDFN:CODEKEY", "RRDFN:CODEKEY", {"RRDFN:DEFNCODE"}, Unique | Primary),
        key("RRDFN:DESCKEY", "RRDFN:DESCKEY", {"RRDFN:DESCRIPTION"}, Duplicates | NoCase),
        key("RRDFN:LINKKEY", "RRDFN:LINKKEY", {"RRDFN:LINKNUMBER"}, Duplicates | NoCase),
        key("RRDFN:MODIFIEDKEY", "RRDFN:MODIFIEDKEY", {"RRDFN:DATEMODIFIED", "RRDFN:TIMEMODIFIED"},
            Duplicates | NoCase),
    };
    d.numberedKey = "RRDFN:CODEKEY";
    return d;
}

// Builds the field list of each definition. RRDFL:RRDFLKEY on DEFNCODE plus NAME is unique, so a
// name appears at most once within a definition but may repeat across definitions. This is the key
// the RRDefinition relation cascades through.
FileDecl fields()
{
    FileDecl d;
    d.label = "RRDEFNFIELDS";
    d.prefix = "RRDFL";
    d.diskName = "rrdefnfields.dat";
    d.version = 1;
    d.fields = {
        longField("RRDFL:DEFNCODE"),
        stringField("RRDFL:NAME", 100),
        stringField("RRDFL:PICTURE", 50),
        byteField("RRDFL:CLIPPED"),
        stringField("RRDFL:VALUE", 1024),
        byteField("RRDFL:FIELDTYPE"),
        stringField("RRDFL:FIELDCONDITION", 255),
        stringField("RRDFL:ELSEVALUE", 1024),
        byteField("RRDFL:FIELDORDER"),
        longField("RRDFL:NOEDIT"),
    };
    d.keys = {
        key("RRDFL:TYPEKEY", "RRDFL:TYPEKEY", {"RRDFL:FIELDTYPE", "RRDFL:NAME"}, Duplicates | NoCase),
        key("RRDFL:RRDFLKEY", "RRDFL:RRDFLKEY", {"RRDFL:DEFNCODE", "RRDFL:NAME"}, Unique | Primary),
        key("RRDFL:NAMEKEY", "RRDFL:NAMEKEY", {"RRDFL:NAME"}, Duplicates | NoCase),
    };
    return d;
}

// Builds the file entries of each definition. The unique primary key is RRDFI:RNKEY on
// RRDFI:RECORDNUMBER, and that number is the parent field the band, total, calculation and
// second-level records link to. RRDFI:RRDFIKEY accepts duplicates, so two entries of one
// definition may share a TREEORDER.
FileDecl files()
{
    FileDecl d;
    d.label = "RRDEFNFILES";
    d.prefix = "RRDFI";
    d.diskName = "rrdefnfiles.dat";
    d.version = 1;
    d.fields = {
        longField("RRDFI:DEFNCODE"),
        realField("RRDFI:TREEORDER"),
        byteField("RRDFI:LEVEL"),
        stringField("RRDFI:NAME", 256),
        byteField("RRDFI:ITEMTYPE"),
        longField("RRDFI:RECORDNUMBER"),
        stringField("RRDFI:PARENTFILE", 256),
        stringField("RRDFI:KEYNAME", 1024),
        longField("RRDFI:ENTRYTYPE"),
    };
    d.keys = {
        key("RRDFI:RRDFIKEY", "RRDFI:RRDFIKEY", {"RRDFI:DEFNCODE", "RRDFI:TREEORDER"}, Duplicates | NoCase),
        key("RRDFI:RNKEY", "RRDFI:RNKEY", {"RRDFI:RECORDNUMBER"}, Unique | Primary),
        key("RRDFI:TYPEKEY", "RRDFI:TypeKey", {"RRDFI:DEFNCODE", "RRDFI:ITEMTYPE"}, Duplicates | NoCase),
        key("RRDFI:ENTRYTYPEKEY", "RRDFI:EntryTypeKey", {"RRDFI:DEFNCODE", "RRDFI:ENTRYTYPE"}, Duplicates | NoCase),
    };
    return d;
}

// Builds the band record. RRDFB:RECORDNUMBER is both the link to an RRDEFNFILES entry and the
// unique primary key, so each entry has at most one band.
FileDecl band()
{
    FileDecl d;
    d.label = "RRDEFNBAND";
    d.prefix = "RRDFB";
    d.diskName = "rrdefnband.dat";
    d.version = 1;
    d.fields = {
        longField("RRDFB:RECORDNUMBER"),
        longField("RRDFB:WIDTH"),
        longField("RRDFB:HEIGHT"),
        longField("RRDFB:BGCOLOR"),
        stringField("RRDFB:BANDCONDITION", 256),
        longField("RRDFB:COLUMNS"),
    };
    d.keys = {key("RRDFB:RRDFBKEY", "RRDFB:RRDFBKey", {"RRDFB:RECORDNUMBER"}, Unique | Primary)};
    return d;
}

// Builds the band controls. Each control has its own unique RRDBC:RECORDNUMBER and joins its band
// through RRDBC:BANDNUMBER. RRDBC:BANDZORDERKEY reads a band's controls in RRDBC:ZORDER order.
FileDecl bandControls()
{
    FileDecl d;
    d.label = "RRDEFNBANDCONTROLS";
    d.prefix = "RRDBC";
    d.diskName = "rrdefnbandcontrols.dat";
    d.version = 1;
    // The properties are listed first so that the group's count can be taken from the list, which
    // is 30 here. Adding or removing a property changes the group count with it.
    const QList<FieldDecl> properties = {
        longField("RRDBC:XPOS"),
        longField("RRDBC:YPOS"),
        longField("RRDBC:WIDTH"),
        longField("RRDBC:HEIGHT"),
        longField("RRDBC:TRANSPARENT"),
        longField("RRDBC:BGCOLOR"),
        longField("RRDBC:FGCOLOR"),
        longField("RRDBC:CONTROLTYPE"),
        stringField("RRDBC:FONTTYPEFACE", 256),
        longField("RRDBC:FONTSTYLE"),
        longField("RRDBC:FONTCHARSET"),
        longField("RRDBC:FONTSIZE"),
        longField("RRDBC:FONTCOLOR"),
        stringField("RRDBC:TEXTVALUE", 1024),
        longField("RRDBC:LINEWIDTH"),
        longField("RRDBC:STRETCHED"),
        longField("RRDBC:CENTERED"),
        longField("RRDBC:TILED"),
        longField("RRDBC:HIDE"),
        longField("RRDBC:ZORDER"),
        stringField("RRDBC:IMAGENAME", 256),
        longField("RRDBC:BITDEPTH"),
        longField("RRDBC:FILETYPE"),
        longField("RRDBC:JUSTIFY"),
        stringField("RRDBC:PICTURE", 20),
        longField("RRDBC:CLIPPED"),
        longField("RRDBC:FITWIDTH"),
        longField("RRDBC:FITHEIGHT"),
        longField("RRDBC:TEXTBOX"),
        longField("RRDBC:RTF"),
    };
    // In every group in these files the count equals the number of fields listed directly after
    // it. RRDBC:BANDNUMBER and RRDBC:BANDGUID are therefore appended after the 30 properties,
    // outside the group.
    d.fields = {longField("RRDBC:RECORDNUMBER"), groupField("RRDBC:PROPERTIESGROUP", int(properties.size()))};
    d.fields += properties;
    d.fields += {longField("RRDBC:BANDNUMBER"), stringField("RRDBC:BANDGUID", 16)};
    d.keys = {
        key("RRDBC:RECORDNUMBERKEY", "RRDBC:RecordNumberKey", {"RRDBC:RECORDNUMBER"}, Unique | Primary),
        key("RRDBC:BANDKEY", "RRDBC:BandKey", {"RRDBC:BANDNUMBER"}, Duplicates | NoCase),
        key("RRDBC:BANDZORDERKEY", "RRDBC:BandZOrderKey", {"RRDBC:BANDNUMBER", "RRDBC:ZORDER"}, Duplicates | NoCase),
    };
    return d;
}

// Builds the totals. The unique key on RECORDNUMBER plus FIELD allows one total per field of a
// files entry. RRDTL:TOTALNAME is not keyed, so two fields of one entry may share a total name.
FileDecl totals()
{
    FileDecl d;
    d.label = "RRDEFNTOTAL";
    d.prefix = "RRDTL";
    d.diskName = "rrdefntotal.dat";
    d.version = 1;
    d.fields = {
        longField("RRDTL:RECORDNUMBER"),
        stringField("RRDTL:FIELD", 100),
        stringField("RRDTL:TOTALNAME", 100),
    };
    d.keys = {key("RRDTL:RRDTLKEY", "RRDTL:RRDTLKEY", {"RRDTL:RECORDNUMBER", "RRDTL:FIELD"}, Unique | Primary)};
    return d;
}

// Builds the calculations. RRDFC:RECORDNUMBER alone is unique, so a files entry has at most one
// calculation record, holding a condition with a field and calculation for each branch.
FileDecl calculations()
{
    FileDecl d;
    d.label = "RRDEFNCALCS";
    d.prefix = "RRDFC";
    d.diskName = "rrdefncalcs.dat";
    d.version = 1;
    d.fields = {
        longField("RRDFC:RECORDNUMBER"),
        stringField("RRDFC:CALCCONDITION", 512),
        stringField("RRDFC:FIELDNAME", 100),
        stringField("RRDFC:CALCULATION", 255),
        stringField("RRDFC:ELSEFIELDNAME", 100),
        stringField("RRDFC:ELSECALCULATION", 255),
    };
    d.keys = {key("RRDFC:RRDFCKEY", "RRDFC:RRDFCKEY", {"RRDFC:RECORDNUMBER"}, Unique | Primary)};
    return d;
}

// Builds the second-level filters. RRDFS:RECORDNUMBER alone is unique, so there is at most one
// second-level record per files entry.
FileDecl secondLevel()
{
    FileDecl d;
    d.label = "RRDEFNSECOND";
    d.prefix = "RRDFS";
    d.diskName = "rrdefnsecond.dat";
    d.version = 1;
    // Each array takes its own bytes after the group of the same three values.
    d.fields = {
        longField("RRDFS:RECORDNUMBER"),
        stringField("RRDFS:FILTER", 1024),
        groupField("RRDFS:FROMVALUEGROUP", 3),
        stringField("RRDFS:FROMVALUE1", 100),
        stringField("RRDFS:FROMVALUE2", 100),
        stringField("RRDFS:FROMVALUE3", 100),
        stringField("RRDFS:FROMVALUE", 100, 3),
        groupField("RRDFS:TOVALUEGROUP", 3),
        stringField("RRDFS:TOVALUE1", 100),
        stringField("RRDFS:TOVALUE2", 100),
        stringField("RRDFS:TOVALUE3", 100),
        stringField("RRDFS:TOVALUE", 100, 3),
        stringField("RRDFS:SQLFILTER", 1024),
        stringField("RRDFS:SQLORDER", 512),
        stringField("RRDFS:SERVERFILTER", 1024),
        stringField("RRDFS:SERVERORDER", 512),
    };
    d.keys = {key("RRDFS:RRDFSKEY", "RRDFS:RRDFSkey", {"RRDFS:RECORDNUMBER"}, Unique | Primary)};
    return d;
}

}  // namespace

// Each call builds all eight declarations anew, the header first and then its seven detail files.
QList<FileDecl> reportDefinitionFiles()
{
    return {definition(), fields(), files(), band(), bandControls(), totals(), calculations(), secondLevel()};
}

}  // namespace corvell::records
