// Two sample letters that hold values of most PII types, for first trials of the workbench.

const GERMAN = `Kanzlei Becker & Partner Rechtsanwälte GmbH
Friedrichstraße 123
10117 Berlin

Herrn
Max Mustermann
Lindenallee 7
80331 München

Berlin, 14.03.2024

Unser Zeichen: Az. 3 O 1234/23

Sehr geehrter Herr Mustermann,

wir vertreten die Interessen von Frau Anna Schmidt, geboren am 02.05.1985 in Hamburg, in der Angelegenheit gegen die Muster Handels GmbH (Amtsgericht Charlottenburg, HRB 123456 B, USt-IdNr. DE123456789).

Bitte überweisen Sie den ausstehenden Betrag von 2.450,00 EUR bis zum 31. März 2024 auf folgendes Konto:
IBAN: DE89 3704 0044 0532 0130 00
BIC: COBADEFFXXX

Ihre Steuer-ID 86095742719 und Ihre Sozialversicherungsnummer 12 020585 S 123 liegen uns vor. Ihr Personalausweis (Nr. L01X00T47) wurde geprüft.

Das Fahrzeug mit dem Kennzeichen B-MM 1234 (FIN WVWZZZ1JZXW000001) wurde am 12.02.2024 in Köln abgestellt.

Für Rückfragen erreichen Sie uns unter +49 30 12345678 oder per E-Mail an anna.schmidt@example.de. Weitere Informationen finden Sie unter https://www.becker-partner.example/mandanten.

Die Zahlung mit der Kreditkarte 4111 1111 1111 1111 wurde abgelehnt; der Zugriff erfolgte von der IP-Adresse 192.168.10.25.

Mit freundlichen Grüßen

Dr. Thomas Becker
Rechtsanwalt
`;

const ENGLISH = `Harper & Lane Solicitors Ltd.
221 Baker Street
London NW1 6XE

Mr John Smith
45 Elm Road
Manchester M1 2AB

14 March 2024

Our reference: Case No. 2024-CV-01234

Dear Mr Smith,

We act for Ms Emily Johnson, born on 05/02/1985 in Boston, in her claim against Brightwater Holdings Inc. (Company No. 01234567, VAT number GB123456789).

Please transfer the outstanding amount of GBP 2,450.00 by March 31, 2024 to:
IBAN: GB82 WEST 1234 5698 7654 32
Account number: 31926819

We hold your Social Security number 123-45-6789, your Tax ID 12-3456789 and a copy of your Passport No. 533401372.

The vehicle with the registration AB12 CDE (VIN 1HGCM82633A004352) was left in Leeds on 2024-02-12.

For questions please call +44 20 7946 0958 or write to emily.johnson@example.com. Further information is available at https://www.harperlane.example/clients.

The payment with the credit card 5555 5555 5555 4444 was declined; access came from the IP address 203.0.113.42.

Yours sincerely

Dr. Olivia Turner
Solicitor
`;

export interface Sample {
  filename: string;
  text: string;
}

export function sampleLetter(lang: 'de' | 'en'): Sample {
  return lang === 'de' ? { filename: 'beispiel-brief.txt', text: GERMAN } : { filename: 'sample-letter.txt', text: ENGLISH };
}
