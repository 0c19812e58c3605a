// English forms of the send, review and PSBT sheets' texts.
export const sendTexts: Record<string, string> = {
  // Send sheet
  Senden: 'Send',
  Prüfen: 'Review',
  Gesendet: 'Sent',
  Empfänger: 'Recipient',
  'bc1… oder bitcoin:-Link': 'bc1… or bitcoin: link',
  Einfügen: 'Paste',
  'Gültige Bitcoin-Adresse. Vergleiche sie Zeichen für Zeichen mit dem Original:':
    'Valid Bitcoin address. Compare it character by character with the original:',
  'Bezeichnung aus dem Zahlungslink (vom Absender, nicht geprüft): „{l}“':
    'Label from the payment link (set by the sender, not verified): “{l}”',
  'PayJoin möglich: Der Empfänger kann einen eigenen Coin beisteuern – mehr Privatsphäre für euch beide.':
    'PayJoin possible: the recipient can add a coin of their own – more privacy for both of you.',
  Betrag: 'Amount',
  Alles: 'Everything',
  'Verfügbar: {a}': 'Available: {a}',
  ', Betrag etwa {v}': ', amount about {v}',
  '. Alle gewählten Coins, abzüglich Gebühr.': '. All selected coins, minus the fee.',
  '. Gebühr wird vom Betrag abgezogen.': '. The fee is deducted from the amount.',
  'Weiter zur Prüfung': 'Continue to review',
  'Das ist eine Lightning-Rechnung. Tarnovell zahlt nur on-chain.': "That's a Lightning invoice. Tarnovell only pays on-chain.",
  'Das ist eine {c}-Adresse. Tarnovell kennt nur Bitcoin. Keine Shitcoins.':
    "That's a {c} address. Tarnovell only knows Bitcoin. No shitcoins.",
  '+ Weiteren Empfänger hinzufügen (spart Gebühren)': '+ Add another recipient (saves fees)',
  'Weitere Empfänger gehen nicht mit „Max“': 'More recipients don\'t work with “Max”',
  'Empfänger {n}': 'Recipient {n}',
  Entfernen: 'Remove',
  'Betrag für Empfänger {n}': 'Amount for recipient {n}',
  'Ungültiger Betrag': 'Invalid amount',
  Gebühr: 'Fee',
  Schnell: 'Fast',
  Normal: 'Normal',
  Sparsam: 'Economy',
  '~10 Min.': '~10 min',
  '~1 Std.': '~1 hour',
  '~1 Tag': '~1 day',
  'Eigene Gebühr': 'Custom fee',
  'Coins selbst wählen': 'Choose coins myself',
  'Coins für diese Zahlung': 'Coins for this payment',
  '{n} ausgewählt, {a}': '{n} selected, {a}',
  'Keine Auswahl: Tarnovell wählt automatisch.': 'Nothing selected: Tarnovell chooses automatically.',
  Ausgabeweg: 'Spending path',
  'Weg {n}': 'Path {n}',
  '{m} von {n} Signaturen': '{m} of {n} signatures',

  // Coin rows
  Wechselgeld: 'Change',
  Eingang: 'Receipt',
  Unbestätigt: 'Unconfirmed',
  '{n} Bestätigungen': '{n} confirmations',
  Bestätigt: 'Confirmed',
  ', Erbe ab Block {h}': ', heir from block {h}',
  Eingefroren: 'Frozen',

  // Review
  'Die Gebühr ist {p} % des Betrags. Prüf, ob das so gewollt ist.': 'The fee is {p} % of the amount. Check that this is intended.',
  'Ungewöhnlich hohe Gebührenrate ({r} sat/vB). Vergleiche sie mit einer zweiten Quelle, bevor du sendest – ein manipulierter Server könnte zu hohe Gebühren vorschlagen.':
    'Unusually high fee rate ({r} sat/vB). Compare it with a second source before sending – a manipulated server could suggest fees that are too high.',
  'Die Gebühr beträgt {a}. Prüf, ob das so gewollt ist – bei vielen kleinen Coins wird eine Zahlung groß und damit teuer.':
    'The fee is {a}. Check that this is intended – with many small coins a payment gets large and therefore expensive.',
  'PayJoin: Steuert der Empfänger einen Coin bei, darf er für dessen Platz bis zu {a} zusätzliche Gebühr aus deinem Wechselgeld nehmen. Empfänger und Betrag bleiben unverändert.':
    'PayJoin: if the recipient adds a coin, they may take up to {a} extra fee for its space from your change. Recipient and amount stay unchanged.',
  'Die höhere Gebühr geht vom Betrag ab: Der Empfänger bekommt {a} weniger als ursprünglich.':
    'The higher fee comes out of the amount: the recipient gets {a} less than originally.',
  'Erste Zahlung an diese Adresse, und es geht um viel Geld. Lass dir die ganze Adresse über einen zweiten Weg bestätigen, zum Beispiel am Telefon: Schadprogramme tauschen kopierte Adressen aus, und Betrüger erzeugen Adressen mit gleichem Anfang und Ende.':
    "First payment to this address, and it's a lot of money. Have the whole address confirmed over a second channel, for example on the phone: malware swaps copied addresses, and scammers generate addresses with the same start and end.",
  'Ich habe die ganze Adresse mit dem Empfänger über einen zweiten Weg abgeglichen.':
    'I checked the whole address with the recipient over a second channel.',
  'Passwort zum Signieren': 'Password to sign',
  'Warte auf {d} …': 'Waiting for {d} …',
  'Wird signiert …': 'Signing …',
  'Wird gesendet …': 'Sending …',
  'Halten zum Signieren': 'Hold to sign',
  'Halten zum {verb}': 'Hold to {verb}',
  Ersetzen: 'Replace',
  'Prüfe Empfänger und Betrag auf dem Display deines {d} und bestätige dort.':
    "Check recipient and amount on your {d}'s screen and confirm there.",
  'Neue Gebühr für': 'New fee for',
  'Du sendest': "You're sending",
  ', etwa {v}': ', about {v}',
  An: 'To',
  'An ({i}/{n}), {a}': 'To ({i}/{n}), {a}',
  'Vorsicht: Diese Adresse sieht einer Adresse zum Verwechseln ähnlich, an die du schon gezahlt hast – gleicher Anfang, gleiches Ende, aber eine andere Adresse. Genau so arbeiten Betrüger (Address Poisoning). Die frühere Adresse:':
    'Careful: this address looks deceptively like one you have paid before – same start, same end, but a different address. This is exactly how scammers work (address poisoning). The earlier address:',
  'Erste Zahlung an diese Adresse.': 'First payment to this address.',
  'Nur an eigene Adressen (Umbuchung).': 'Only to your own addresses (internal transfer).',
  Netzwerkgebühr: 'Network fee',
  '{r} sat/vB, ca. {v} vB': '{r} sat/vB, approx. {v} vB',
  'Zurück an dich': 'Back to you',
  Signaturen: 'Signatures',
  '{m} von {n}': '{m} of {n}',
  Gesamt: 'Total',

  // Co-signing
  'Alle {n} Signaturen sind da. Die Transaktion kann gesendet werden.': 'All {n} signatures are in. The transaction can be sent.',
  'Jetzt senden': 'Send now',
  'Deine Signatur ist drin. Es fehlt noch eine: Gib die PSBT an deine Cosigner (Tarnovell, Sparrow, Hardware-Wallet) und füge die signierte Version hier wieder ein.':
    'Your signature is in. One more is missing: give the PSBT to your cosigners (Tarnovell, Sparrow, hardware wallet) and paste the signed version back here.',
  'Deine Signatur ist drin. Es fehlen noch {n}: Gib die PSBT an deine Cosigner (Tarnovell, Sparrow, Hardware-Wallet) und füge die signierte Version hier wieder ein.':
    'Your signature is in. {n} more are missing: give the PSBT to your cosigners (Tarnovell, Sparrow, hardware wallet) and paste the signed version back here.',
  'PSBT kopieren': 'Copy PSBT',
  'PSBT kopiert': 'PSBT copied',
  'Signierte PSBT': 'Signed PSBT',
  'Signaturen übernehmen': 'Add signatures',
  'Diese PSBT braucht noch deine Signatur – öffne sie über Einstellungen, PSBT öffnen.':
    'This PSBT still needs your signature – open it via Settings, Open PSBT.',

  // Sent
  'Peer-to-peer. Keine Bank hat gefragt.': 'Peer-to-peer. No bank was asked.',
  'Ohne Erlaubnis, ohne Mittelsmann. So soll Geld sein.': "No permission, no middleman. That's how money should be.",
  'Niemand kann diese Zahlung stoppen. Auch Tarnovell nicht.': 'Nobody can stop this payment. Not even Tarnovell.',
  'Als PayJoin gesendet: Der Empfänger hat einen eigenen Coin beigesteuert. Für Beobachter sieht die Zahlung jetzt anders aus.':
    'Sent as PayJoin: the recipient added a coin of their own. To observers the payment now looks different.',
  'PayJoin hat nicht geklappt, die Zahlung ging ganz normal raus.': "PayJoin didn't work out; the payment went out normally.",
  'Die Transaktion ist im Netzwerk. Die erste Bestätigung kommt mit dem nächsten Block.':
    'The transaction is on the network. The first confirmation comes with the next block.',
  'Transaktions-ID kopiert': 'Transaction ID copied',
  Fertig: 'Done',

  // PSBT sheet
  'Für Transaktionen, die ein Cosigner oder eine andere Wallet vorbereitet hat. Tarnovell prüft, dass alle Eingänge zum aktiven Konto gehören, und zeigt dir genau, wohin das Geld geht.':
    'For transactions prepared by a cosigner or another wallet. Tarnovell checks that all inputs belong to the active account and shows you exactly where the money goes.',
};
