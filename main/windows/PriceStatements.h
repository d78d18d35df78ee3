#pragma once

// The offers window's statements on the accounting database, line by line,
// each line with its trailing blank (the server's general log shows the
// text as sent). Every parameter is bound as text.

#include <QString>
#include <QStringList>

namespace tovirel::windows::sql {

// The offers for one product: the lines of the posted price lists of the
// range, quantity above 0, items not marked for deletion, of each supplier
// only its latest day in the range (every list of that day), ordered by the
// supplier's second price. The document tables and the journal are read
// without taking locks, so the accounting system is never held up.
// Parameters: code (six characters, right-aligned), DateS ("yyyymmdd" seven
// days back), DateE (today's "yyyymmdd" and "Z", after every key of today).
inline QStringList offers() {
    return {
        QStringLiteral("SELECT "),
        QStringLiteral("ВыборкаПозиций.Товар,ВыборкаПозиций.Дифицит "),
        QStringLiteral(",ВыборкаПозиций.ЦеноваяКатегория "),
        QStringLiteral(",ВыборкаПозиций.ДатаПр as ДатаПр "),
        QStringLiteral(",ВыборкаПозиций.Дозировка as Дозировка "),
        QStringLiteral(",ВыборкаПозиций.Завод as Завод "),
        QStringLiteral(",ВыборкаПозиций.СрокГодности "),
        QStringLiteral(",ВыборкаПозиций.Количество as Количество "),
        QStringLiteral(",ВыборкаПозиций.РекЦенаРозн "),
        QStringLiteral(",ВыборкаПозиций.РекЦенаРозн2 "),
        QStringLiteral(",ВыборкаПозиций.РекЦенаРозн3 "),
        QStringLiteral(",ВыборкаПозиций.РекЦенаРозн4 "),
        QStringLiteral(",ВыборкаПозиций.РекЦенаРозн5 "),
        QStringLiteral(",ВыборкаПозиций.РекЦенаРозн6 "),
        QStringLiteral(",ВыборкаПозиций.РекЦенаРозн7 "),
        QStringLiteral(",ВыборкаПозиций.РекЦенаРозн8 "),
        QStringLiteral(",ВыборкаПозиций.РекЦенаРознБаз "),
        QStringLiteral(",ВыборкаПозиций.Цена4 as Цена "),
        QStringLiteral(",ВыборкаПозиций.ЦенИзготовителя as ЦенИзготовителя "),
        QStringLiteral(",ВыборкаПозиций.МинЗаказ as МинЗаказ "),
        QStringLiteral(",ВыборкаПозиций.Марк as Марк "),
        QStringLiteral(",ВыборкаПозиций.НеУчитывать as НеУчитывать "),
        QStringLiteral(",ВыборкаПозиций.СтавкаНДС as СтавкаНДС "),
        QStringLiteral(",ВыборкаПозиций.ЖВ as ЖВ "),
        QStringLiteral("FROM "),
        QStringLiteral("( "),
        QStringLiteral("SELECT "),
        QStringLiteral("GSJNP.DESCR as Товар, GSJNP.SP16764 as Дифицит "),
        QStringLiteral(",GSJNP.SP15074 as ЦеноваяКатегория "),
        QStringLiteral(",SJNP.SP18060 as РекЦенаРозн "),
        QStringLiteral(",SJNP.SP18285 as РекЦенаРозн2 "),
        QStringLiteral(",SJNP.SP18286 as РекЦенаРозн3 "),
        QStringLiteral(",SJNP.SP18287 as РекЦенаРозн4 "),
        QStringLiteral(",SJNP.SP18288 as РекЦенаРозн5 "),
        QStringLiteral(",SJNP.SP18289 as РекЦенаРозн6 "),
        QStringLiteral(",SJNP.SP18290 as РекЦенаРозн7 "),
        QStringLiteral(",SJNP.SP18291 as РекЦенаРозн8 "),
        QStringLiteral(",SJNP.SP18384 as РекЦенаРознБаз "),
        QStringLiteral(",CAST(LEFT(Журнал.Date_Time_IDDoc, 8) as DateTime) as ДатаПр "),
        QStringLiteral(",СпрАналоги.sp11860 as Дозировка "),
        QStringLiteral(",СпрАналоги.sp13043 as Завод "),
        QStringLiteral(",СпрАналоги.sp11861 as Поставщик "),
        QStringLiteral(",ДокСтрокиПрайс.sp13058 as Количество "),
        QStringLiteral(",ДокСтрокиПрайс.sp13059 as Цена1 "),
        QStringLiteral(",ДокСтрокиПрайс.sp13060 as Цена2 "),
        QStringLiteral(",ДокСтрокиПрайс.sp13061 as Цена3 "),
        QStringLiteral(",ДокСтрокиПрайс.sp13062 as Цена4 "),
        QStringLiteral(",ДокСтрокиПрайс.sp18085 as ЦенИзготовителя "),
        QStringLiteral(",ДокСтрокиПрайс.sp18133 as ОригУпак "),
        QStringLiteral(",ДокСтрокиПрайс.sp18132 as МинЗаказ "),
        QStringLiteral(",ДокСтрокиПрайс.sp18143 as Марк "),
        QStringLiteral(",ДокСтрокиПрайс.sp18332 as НеУчитывать "),
        QStringLiteral(",ДокСтрокиПрайс.sp18353 as СтавкаНДС,GSJNP.SP3417 as ЖВ "),
        QStringLiteral(",ДокСтрокиПрайс.sp14119 as СрокГодности "),
        QStringLiteral(",Журнал.IDDOC as Док "),
        QStringLiteral(",Журнал.IDDocDef as Док_вид "),
        QStringLiteral(",СпрАналоги.ID as Аналог "),
        QStringLiteral("FROM "),
        QStringLiteral("dh13066 as ДокПрайс (nolock) "),
        QStringLiteral("INNER JOIN "),
        QStringLiteral("dt13066 as ДокСтрокиПрайс (nolock) on ДокПрайс.IDDOC = ДокСтрокиПрайс.IDDOC "),
        QStringLiteral("INNER JOIN "),
        QStringLiteral("sc11859 as СпрАналоги (nolock) on СпрАналоги.ID = ДокСтрокиПрайс.sp13056 "),
        QStringLiteral("and СпрАналоги.IsMark=0 "),
        QStringLiteral("INNER JOIN "),
        QStringLiteral("_1Sjourn as Журнал (nolock) on Журнал.IDDOC = ДокПрайс.IDDOC "),
        QStringLiteral("INNER JOIN SC3414 as SJNP on SJNP.ID = СпрАналоги.ParentExt "),
        QStringLiteral("INNER JOIN SC3414 as GSJNP on GSJNP.ID = SJNP.ParentID and  GSJNP.CODE = :code "),
        QStringLiteral("WHERE "),
        QStringLiteral("Журнал.Date_Time_IDDoc BETWEEN :DateS AND :DateE "),
        QStringLiteral("and Журнал.Closed & 1 = 1 "),
        QStringLiteral("and ДокСтрокиПрайс.sp13058 > 0 "),
        QStringLiteral(") as ВыборкаПозиций "),
        QStringLiteral("INNER JOIN "),
        QStringLiteral("( "),
        QStringLiteral("SELECT "),
        QStringLiteral("ДокПрайс.sp13054 as Поставщик "),
        QStringLiteral(",MAX(CAST(LEFT(Журнал.Date_Time_IDDoc, 8) as DateTime)) as ДатаПр "),
        QStringLiteral("FROM "),
        QStringLiteral("dh13066 as ДокПрайс (nolock) "),
        QStringLiteral("INNER JOIN "),
        QStringLiteral("_1Sjourn as Журнал (nolock) on Журнал.IDDOC = ДокПрайс.IDDOC "),
        QStringLiteral("WHERE "),
        QStringLiteral("Журнал.Date_Time_IDDoc BETWEEN :DateS AND :DateE "),
        QStringLiteral("and Журнал.Closed & 1 = 1 "),
        QStringLiteral("GROUP BY "),
        QStringLiteral("ДокПрайс.sp13054 "),
        QStringLiteral(") as ВыборкаСвежийПрайс on ВыборкаПозиций.Поставщик = ВыборкаСвежийПрайс.Поставщик "),
        QStringLiteral("and ВыборкаПозиций.ДатаПр = ВыборкаСвежийПрайс.ДатаПр "),
        QStringLiteral("ORDER BY "),
        QStringLiteral("ВыборкаПозиций.Цена2 "),
    };
}

// The pharmacy's pricing variant and automatic markup. Parameter: code, the
// pharmacy's three-character code.
inline QString pharmacyPricing() {
    return QStringLiteral("select SP17793,SP18312 from SC31 where CODE=:code");
}

// The product's markup group with its percent for each variant. Parameter:
// code, the product's code as the main window gave it.
inline QStringList productMarkup() {
    return {
        QStringLiteral("select tov.SP18001,nac.SP18004,nac.SP18005,nac.SP18006,nac.SP18007,nac.SP18008, "),
        QStringLiteral("nac.SP18009,nac.SP18010,nac.SP18011,nac.SP18012 "),
        QStringLiteral("from SC3414 as tov "),
        QStringLiteral("left join SC18017 nac on nac.ID = tov.SP18001 "),
        QStringLiteral("where tov.CODE = :code"),
    };
}

// The default markup percent.
inline QString defaultMarkup() {
    return QStringLiteral("select VALUE from _1SCONST where ID = 15025");
}

// The maximum markups for vital drugs in the pharmacy's region, by
// ascending lower bound. Parameter: code, the pharmacy's code.
inline QStringList vitalMarkups() {
    return {
        QStringLiteral("select sprMaxNac.SP15188 as region,sprMaxNac.SP15190 as Scena, "
                       "sprMaxNac.SP15191 as Kcena, sprMaxNac.SP16775 as PredelProcent from "
                       "SC15194 as sprMaxNac "),
        QStringLiteral("inner join SC31 apt on apt.SP17076 = sprMaxNac.SP15188 and apt.CODE = :code "),
        QStringLiteral("order by Scena "),
    };
}

// The discounts by days left before expiry, the same for every pharmacy.
inline QString discounts() {
    return QStringLiteral("select SP18313 as ОТ, SP18314 as ДО, SP18315 as Скидка  from SC18317 ");
}

// A price category's limits. Parameter: ID, the category as the offer row
// gives it.
inline QString priceCategory() {
    return QStringLiteral("select SP17799 as ОТ,SP17800 as ДО from SC15076 where ID = :ID");
}

} // namespace tovirel::windows::sql
